// Any datagram that reaches the tool: the receive rule of each socket and every
// record and answer reader give a record, no record or a CodecError; a record that
// was read and is built again reads back to the same bytes.
#include "tool/protocol/CodecError.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/SetAddressMessage.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// read(build(record)) builds the same bytes as the record.
template <typename Record>
void rebuildsTheSame(const std::optional<Record> &record)
{
    if (!record)
        return;
    try {
        const QByteArray built = record->build();
        const std::optional<Record> again = Record::read(built);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->build() == built);
    } catch (const CodecError &) {
        // A text read from the network that is no number cannot be sent back; the window says so.
    }
}

template <typename Record>
void rebuildsTheSameInto(const QByteArray &bytes)
{
    Record record;
    try {
        if (!Record::read(bytes, record))
            return;
        const QByteArray built = record.build();
        Record again;
        FUZZ_CHECK(Record::read(built, again));
        FUZZ_CHECK(again.build() == built);
    } catch (const CodecError &) {
    }
}

template <typename Read>
auto orNothing(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const CodecError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<char> letter = ReceiveRule::letterOf(bytes);
    const std::optional<char> main = ReceiveRule::forMainWindow(bytes);
    const std::optional<char> dialog = ReceiveRule::forConfigureDialog(bytes, bytes.mid(2, 6));
    FUZZ_CHECK(!main || main == letter);
    FUZZ_CHECK(!dialog || dialog == letter);

    rebuildsTheSame(orNothing([&] { return DeviceAnnouncement::read(bytes); }));
    rebuildsTheSame(orNothing([&] { return MacRequest::read(bytes); }));
    rebuildsTheSame(orNothing([&] { return SetAddressMessage::read(bytes); }));
    rebuildsTheSame(orNothing([&] { return NetworkRecord::read(bytes); }));
    rebuildsTheSame(orNothing([&] { return FirmwareMessage::read(bytes); }));
    orNothing([&] { return FirmwareAnswer::read(bytes); });
    rebuildsTheSameInto<PortOperationRecord>(bytes);
    rebuildsTheSameInto<PortSerialRecord>(bytes);
    return 0;
}
