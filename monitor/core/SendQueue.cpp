/*
 * Holds outgoing requests in first-in first-out order and converts each request to and from a
 * fixed-width text record. The record is a 29-byte header of address, port and byte count, each
 * left-aligned and blank-padded, followed by the frame. queueRequest and makeRecord share the fits
 * check, so anything queued can also be written as a record.
 */
#include "monitor/core/SendQueue.h"

namespace {

QByteArray leftAligned(const QByteArray &value, int width)
{
    // Pads with blanks up to the width; the only caller runs after fits has bounded every field,
    // so the blank count is never negative.
    return value + QByteArray(width - value.size(), ' ');
}

// A field holding a left-aligned decimal number followed only by blanks.
std::optional<int> readNumberField(const QByteArray &field)
{
    const QByteArray digits = field.trimmed();
    // The startsWith test rejects leading blanks, so " 42" fails while "42  " reads as 42.
    if (digits.isEmpty() || !field.startsWith(digits))
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return digits.toInt();
}

} // namespace

bool SendQueue::queueRequest(const QString &address, int port, const QByteArray &frame)
{
    if (!fits(address.toUtf8(), port, frame))
        return false;
    m_records.enqueue(Record{address, quint16(port), frame});
    return true;
}

std::optional<SendQueue::Record> SendQueue::takeOldest()
{
    if (m_records.isEmpty())
        return std::nullopt;
    return m_records.dequeue();
}

bool SendQueue::fits(const QByteArray &addressBytes, int port, const QByteArray &frame)
{
    // Length is counted in UTF-8 bytes, which is what the 20-byte field holds.
    if (addressBytes.isEmpty() || addressBytes.size() > AddressWidth)
        return false;
    for (char c : addressBytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    // These bounds keep the port within 5 and the byte count within 4 decimal digits, the widths
    // of their fields.
    return port >= 0 && port <= 65535 && frame.size() <= 9999;
}

std::optional<QByteArray> SendQueue::makeRecord(const QString &address, int port, const QByteArray &frame)
{
    const QByteArray addressBytes = address.toUtf8();
    if (!fits(addressBytes, port, frame))
        return std::nullopt;

    QByteArray record;
    record.reserve(HeaderSize + frame.size());
    record += leftAligned(addressBytes, AddressWidth);
    record += leftAligned(QByteArray::number(port), PortWidth);
    record += leftAligned(QByteArray::number(frame.size()), CountWidth);
    record += frame;
    return record;
}

std::optional<SendQueue::Record> SendQueue::parseRecord(const QByteArray &record)
{
    if (record.size() < HeaderSize)
        return std::nullopt;
    const QByteArray addressField = record.left(AddressWidth);
    const QByteArray address = addressField.trimmed();
    if (address.isEmpty() || !addressField.startsWith(address) || address.contains('\0'))
        return std::nullopt;
    const std::optional<int> port = readNumberField(record.mid(AddressWidth, PortWidth));
    if (!port || *port > 65535)
        return std::nullopt;
    const std::optional<int> count = readNumberField(record.mid(AddressWidth + PortWidth, CountWidth));
    // Bytes beyond the count are ignored; a record holding fewer bytes than its count is refused.
    if (!count || record.size() - HeaderSize < *count)
        return std::nullopt;

    Record parsed;
    parsed.address = QString::fromUtf8(address);
    parsed.port = static_cast<quint16>(*port);
    parsed.frame = record.mid(HeaderSize, *count);
    return parsed;
}
