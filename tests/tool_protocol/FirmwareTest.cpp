/*
 * Checks firmware upload messages: the checksum over the data, the block and end messages sent to
 * a device, and the device's answer per block. Messages open with 02, a letter and the six MAC
 * bytes and close with 03. Numbers travel as NUL-padded ASCII decimal.
 */
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tests/tool_protocol/Bytes.h"

#include <gtest/gtest.h>

namespace {
const char *const Mac = "00-1A-2B-3C-4D-5E";
const char *const MacHex = "00 1a 2b 3c 4d 5e";
} // namespace

// Each case isolates one byte against the start value 0xFFFFFFFF. 0x01 at index 0 clears bit 0, at
// index 1 it clears bit 1, and 0x80 at index 23 clears bit 30. At index 24 the shift starts again
// from zero.
TEST(FirmwareChecksum, KnownValues)
{
    struct Case { const char *what; QByteArray bytes; quint32 expected; };
    const Case cases[] = {
        {"nothing", {}, 4294967295u},
        {"the single byte 0x01", hexBytes("01"), 4294967294u},
        {"0x01 at index 1 is shifted by 1", hexBytes("00 01"), 0xFFFFFFFFu ^ 0x2u},
        {"0x80 at index 23 reaches bit 30", QByteArray(23, '\0') + hexBytes("80"), 0xFFFFFFFFu ^ (0x80u << 23)},
        {"the shift restarts at index 24", QByteArray(24, '\0') + hexBytes("01"), 4294967294u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirmwareChecksum::of(c.bytes), c.expected) << c.what;
}

// For this 1000-byte run the sum is at least 2^31 and prints as ten digits, which fills the
// 12-byte checksum field with two NULs to spare.
TEST(FirmwareChecksum, StaysWithinTheUpperHalf)
{
    QByteArray all;
    for (int i = 0; i < 1000; ++i)
        all.append(char(0xFF - i % 7));
    const quint32 sum = FirmwareChecksum::of(all);
    EXPECT_GE(sum, 2147483648u);
    EXPECT_EQ(QByteArray::number(sum).size(), 10);
}

// Traced layout: block number "12" in 8 bytes, then kind byte 00, then the data length "1" in 10
// bytes. The checksum 4294967294 follows in 12 bytes, then the data and 03, giving
// 2+6+8+1+10+12+1+1 = 41 bytes.
TEST(FirmwareMessage, BlockByteForByte)
{
    const QByteArray data = hexBytes("01");
    const QByteArray built = FirmwareMessage::block(Mac, 12, data, FirmwareChecksum::of(data)).build();
    const QByteArray expected = hexBytes("02 46") + hexBytes(MacHex) + QByteArray("12") + zeros(6) + hexBytes("00")
        + QByteArray("1") + zeros(9) + QByteArray("4294967294") + zeros(2) + hexBytes("01 03");
    ASSERT_EQ(built.size(), 41);
    EXPECT_EQ(dump(built), dump(expected));
    EXPECT_EQ(FirmwareMessage::read(built), FirmwareMessage::block(Mac, 12, data, 4294967294u));
}

// An end message has kind byte 01 and no data. Over empty data the checksum is the start value
// 4294967295.
TEST(FirmwareMessage, EndMessageOfAnEmptyFile)
{
    const QByteArray built = FirmwareMessage::end(Mac, 0, 0, FirmwareChecksum::of({})).build();
    const QByteArray expected = hexBytes("02 46") + hexBytes(MacHex) + QByteArray("0") + zeros(7) + hexBytes("01")
        + QByteArray("0") + zeros(9) + QByteArray("4294967295") + zeros(2) + hexBytes("03");
    ASSERT_EQ(built.size(), 40);
    EXPECT_EQ(dump(built), dump(expected));
    const auto read = FirmwareMessage::read(built);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, FirmwareMessage::End);
}

// 39 header bytes, 128 data bytes and the 03 make 168, with the data starting at offset 39.
TEST(FirmwareMessage, FullBlockCarries128Bytes)
{
    const QByteArray data(128, 'x');
    const QByteArray built = FirmwareMessage::block(Mac, 1, data, FirmwareChecksum::of(data)).build();
    EXPECT_EQ(built.size(), 168);
    EXPECT_EQ(built.mid(39, 128), data);
}

// Three breaks: cutting at 39 bytes loses the data and the 03, the length field changes from 10 to
// 11 so it no longer matches the data, and the block number gets a non-digit.
TEST(FirmwareMessage, MalformedMessagesAreDropped)
{
    const QByteArray good = FirmwareMessage::block(Mac, 3, QByteArray(10, 'y'), 1u << 31).build();
    QByteArray wrongCount = good;
    wrongCount.replace(17, 2, "11");
    QByteArray badNumber = good;
    badNumber[8] = 'x';
    EXPECT_TRUE(FirmwareMessage::read(good).has_value());
    EXPECT_FALSE(FirmwareMessage::read(good.left(39)).has_value());
    EXPECT_FALSE(FirmwareMessage::read(wrongCount).has_value());
    EXPECT_FALSE(FirmwareMessage::read(badNumber).has_value());
}

// The answer is 02 66, the MAC, the block number in 8 ASCII bytes, one status byte and 03, 18
// bytes in all; 17 bytes give no value.
TEST(FirmwareAnswer, BuildAndRead)
{
    const QByteArray built = FirmwareAnswer::build(Mac, 7, 0x00);
    EXPECT_EQ(dump(built), dump(hexBytes("02 66") + hexBytes(MacHex) + QByteArray("7") + zeros(7) + hexBytes("00 03")));
    const auto read = FirmwareAnswer::read(built);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->blockNumber, 7u);
    EXPECT_EQ(read->status, 0);
    EXPECT_FALSE(FirmwareAnswer::read(built.left(17)).has_value());
}

// An answer refuses the sent block when it names that block with a nonzero status, or when its
// block number could not be read. An answer naming another block does not refuse.
TEST(FirmwareAnswer, WhatCountsAsARefusal)
{
    struct Case { const char *what; FirmwareAnswer answer; quint64 sent; bool refuses; };
    const Case cases[] = {
        {"same block, accepted", {5, 0x00}, 5, false},
        {"same block, refused", {5, 0x01}, 5, true},
        {"another block, any status", {4, 0x01}, 5, false},
        {"block number unreadable", {std::nullopt, 0x00}, 5, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.answer.refuses(c.sent), c.refuses) << c.what;
}
