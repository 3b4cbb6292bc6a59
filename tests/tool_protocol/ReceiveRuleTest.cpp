/*
 * Checks which datagrams ReceiveRule drops for every socket, which record letters the main window
 * and the configure dialog each accept, and that the configure dialog keeps only records carrying
 * its own device's MAC. The helper datagram builds a framed record with a chosen letter and MAC,
 * and each test varies one part of it.
 */
#include "tool/protocol/ReceiveRule.h"
#include "tests/tool_protocol/Bytes.h"

#include <gtest/gtest.h>

namespace {
const QByteArray Mac = hexBytes("00 1a 2b 3c 4d 5e");
// Builds 0x02, the letter, the MAC, extra 'z' bytes, then 0x03. The default is 1 + 1 + 6 + 3 + 1 =
// 12 bytes.
QByteArray datagram(char letter, const QByteArray &mac = Mac, int extra = 3)
{
    return hexBytes("02") + QByteArray(1, letter) + mac + QByteArray(extra, 'z') + hexBytes("03");
}
} // namespace

TEST(ReceiveRule, DroppedWhateverTheSocket)
{
    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"the search request coming back", hexBytes("02 67 03")},
        {"any 3-byte datagram", hexBytes("02 66 03")},
        {"no ETX at the end", datagram('g').chopped(1) + "x"},
        {"empty", {}},
        {"one byte", hexBytes("03")},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(ReceiveRule::letterOf(c.bytes).has_value()) << c.what;
        EXPECT_FALSE(ReceiveRule::forMainWindow(c.bytes).has_value()) << c.what;
        EXPECT_FALSE(ReceiveRule::forConfigureDialog(c.bytes, Mac).has_value()) << c.what;
    }
}

TEST(ReceiveRule, ByteZeroIsNotExamined)
{
    QByteArray bytes = datagram('g');
    bytes[0] = 'X';
    // Byte 0 is no longer 0x02, yet the letter is still taken.
    EXPECT_EQ(ReceiveRule::forMainWindow(bytes), 'g');
}

TEST(ReceiveRule, EachSocketTakesItsLetters)
{
    struct Case { char letter; bool mainWindow; bool configureDialog; };
    const Case cases[] = {
        {'g', true, false}, {'f', true, false}, {'n', false, true}, {'o', false, true}, {'u', false, true},
        {'a', false, true}, {'S', false, false}, {'N', false, false}, {'F', false, false},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = datagram(c.letter);
        EXPECT_EQ(ReceiveRule::forMainWindow(bytes).has_value(), c.mainWindow) << c.letter;
        EXPECT_EQ(ReceiveRule::forConfigureDialog(bytes, Mac).has_value(), c.configureDialog) << c.letter;
    }
}

TEST(ReceiveRule, ConfigureDialogDropsAnotherDevicesRecords)
{
    // The MAC differs from the dialog's only in its last byte.
    EXPECT_FALSE(ReceiveRule::forConfigureDialog(datagram('n', hexBytes("00 1a 2b 3c 4d 5f")), Mac).has_value());
    // The letter is valid, but only two bytes follow it before the end byte, too few to hold a
    // six-byte MAC.
    EXPECT_FALSE(ReceiveRule::forConfigureDialog(hexBytes("02 61 00 1a 03"), Mac).has_value());
}
