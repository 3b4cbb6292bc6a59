/*
 * Feeds twenty thousand pseudo-random datagrams to every protocol reader and receive rule, and
 * checks only that each one returns or throws CodecError. Nothing else may escape. For about half
 * of the inputs longer than two bytes, the first byte, the second byte and the last byte are
 * overwritten to look like a framed record with a known letter, so the readers get past their
 * first checks. A running count of records actually read shows the inputs are not all rejected
 * early.
 */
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

#include <QRandomGenerator>

#include <gtest/gtest.h>

// Every reader takes any bytes from the network: it gives a record, no record, or
// a CodecError, and never reads past the end (the sanitizer build checks that).
TEST(ToolCodecRandomInput, EveryReaderCopesWithAnyBytes)
{
    // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
    QRandomGenerator random(2057);
    const char letters[] = "gfnouaGFNOUAs";
    int records = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        // bounded(n) gives 0 to n-1. Every fourth input is up to 599 bytes and the rest are under
        // 80, and size 0 is included.
        const int size = random.bounded(i % 4 == 0 ? 600 : 80);
        for (int b = 0; b < size; ++b)
            bytes.append(char(random.bounded(256)));
        // A size above 2 keeps the last byte apart from bytes 0 and 1.
        if (size > 2 && random.bounded(2) == 0) {
            bytes[0] = 0x02;
            // Subtracting one drops the string's terminating NUL, so the index is 0 to 12.
            bytes[1] = letters[random.bounded(int(sizeof letters) - 1)];
            bytes[size - 1] = 0x03;
        }
        // A CodecError here skips the rest of this group for this input. The later readers have
        // their own try blocks so they still run.
        try {
            ReceiveRule::letterOf(bytes);
            ReceiveRule::forMainWindow(bytes);
            // Taking bytes 2 to 7 as the expected MAC lets framed inputs pass the dialog's
            // own-device check.
            ReceiveRule::forConfigureDialog(bytes, bytes.mid(2, 6));
            records += DeviceAnnouncement::read(bytes).has_value();
            records += FirmwareAnswer::read(bytes).has_value();
            records += MacRequest::read(bytes).has_value();
            records += SetAddressMessage::read(bytes).has_value();
            records += NetworkRecord::read(bytes).has_value();
        } catch (const CodecError &) {
        }
        try {
            records += FirmwareMessage::read(bytes).has_value();
        } catch (const CodecError &) {
        }
        try {
            PortOperationRecord operation;
            records += PortOperationRecord::read(bytes, operation);
        } catch (const CodecError &) {
        }
        try {
            PortSerialRecord serial;
            records += PortSerialRecord::read(bytes, serial);
        } catch (const CodecError &) {
        }
    }
    // If every input were refused, the loop would never reach the readers' deeper paths.
    EXPECT_GT(records, 0) << "some random inputs should be long enough to read";
}
