/*
 * Tests DeviceFrame::decode and DeviceFrame::counter. decode reads an 11-byte header: one leading
 * byte, six MAC bytes, command, port and a 16-bit little-endian length, then the payload after it.
 * Header fields come back both as raw bytes and as upper-case hex text. The payload is cut at the
 * declared length or at the end of the datagram, whichever comes first. Its text form is 8-bit
 * text for commands 0x10 and 0x11 and hex for the others. counter reads 32-bit little-endian
 * values from a payload.
 */
#include "monitor/core/DeviceFrame.h"

#include <gtest/gtest.h>

namespace {
// Builds a datagram as a device sends it. withEtx false leaves off the closing 0x03, giving a
// datagram that ends inside the payload.
QByteArray frame(quint8 command, quint8 port, quint8 lengthLow, quint8 lengthHigh, const QByteArray &payload,
                 bool withEtx = true)
{
    QByteArray bytes;
    bytes.append('\x02');
    bytes.append(QByteArray::fromHex("0011223344AA"));
    bytes.append(char(command));
    bytes.append(char(port));
    bytes.append(char(lengthLow));
    bytes.append(char(lengthHigh));
    bytes.append(payload);
    if (withEtx)
        bytes.append('\x03');
    return bytes;
}
} // namespace

TEST(DeviceFrame, ShorterThanTheHeaderGivesNothing)
{
    // Ten bytes are one short of the 11-byte header. Eleven zero bytes do decode, so the leading
    // byte is not checked.
    for (int size : {0, 1, 7, 10}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(DeviceFrame::decode(QByteArray(size, '\x02')).has_value());
    }
    EXPECT_TRUE(DeviceFrame::decode(QByteArray(11, '\0')).has_value());
}

TEST(DeviceFrame, HeaderFieldsAsText)
{
    // The MAC text is the six bytes after the first in upper-case hex. Command 0x72 reads "72" and
    // port 0x0C reads "0C".
    const auto f = DeviceFrame::decode(frame(0x72, 0x0C, 0, 0, {}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mac, "0011223344AA");
    EXPECT_EQ(f->command, "72");
    EXPECT_EQ(f->port, "0C");
    EXPECT_EQ(f->commandByte, 0x72);
    EXPECT_EQ(f->portByte, 0x0C);
    EXPECT_EQ(f->length, 0);
    EXPECT_TRUE(f->payload.isEmpty());
    EXPECT_EQ(f->payloadText, "");
}

TEST(DeviceFrame, PayloadLengthTable)
{
    struct Case {
        const char *name;
        quint8 low, high;
        int payloadBytes; // bytes present after the header (before ETX)
        bool etx;
        int expectedLength, expectedPayload;
    };
    // The length is low + 256 * high, so 0x00,0x01 gives 256. In the third case 32 is declared but
    // only five bytes plus ETX follow: the payload takes all six, ETX included, while length still
    // reports 32.
    const Case cases[] = {
        {"20-byte payload", 0x14, 0x00, 20, true, 20, 20},
        {"256-byte payload", 0x00, 0x01, 256, true, 256, 256},
        {"length larger than the datagram cuts at its end", 0x20, 0x00, 5, true, 32, 6 /* ETX included */},
        {"length larger, no ETX", 0xFF, 0xFF, 3, false, 65535, 3},
        {"length smaller than what follows", 0x02, 0x00, 10, true, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray payload(c.payloadBytes, '\0');
        for (int i = 0; i < c.payloadBytes; ++i)
            payload[i] = char(i);
        const auto f = DeviceFrame::decode(frame(0x30, 0, c.low, c.high, payload, c.etx));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->length, c.expectedLength);
        EXPECT_EQ(f->payload.size(), c.expectedPayload);
        // Only the first payloadBytes bytes are compared, which leaves out the ETX the third case
        // takes in.
        EXPECT_EQ(f->payload.left(c.payloadBytes), payload.left(c.expectedPayload));
        // Command 0x30 gives hex text, two characters per payload byte.
        EXPECT_EQ(f->payloadText.size(), 2 * c.expectedPayload);
    }
}

TEST(DeviceFrame, PayloadTextIsEightBitTextForInfoAndPortConfigurationElseHex)
{
    const QByteArray text("Name=Boiler\xE9,Ports=4");
    const auto info = DeviceFrame::decode(frame(0x10, 0, quint8(text.size()), 0, text));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->payloadText, QString::fromLatin1(text));
    // 0xE9 at index 11 shows each byte maps to the code point of the same value, not decoded as
    // UTF-8.
    EXPECT_EQ(info->payloadText.at(11).unicode(), 0xE9);

    const auto config = DeviceFrame::decode(frame(0x11, 0, 4, 0, "No=3"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->payloadText, "No=3");

    const auto status = DeviceFrame::decode(frame(0x30, 0, 3, 0, QByteArray::fromHex("02010a")));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->payloadText, "02010A");
}

TEST(DeviceFrame, CountersAreLittleEndianAndBoundsChecked)
{
    // Counter i sits at bytes 4i to 4i+3, low byte first: "10270000" is 0x2710, which is 10000.
    const QByteArray payload = QByteArray::fromHex("10270000" "FFFFFFFF" "01000000" "00010000" "78563412");
    EXPECT_EQ(DeviceFrame::counter(payload, 0), 10000u);
    EXPECT_EQ(DeviceFrame::counter(payload, 1), 4294967295u);
    EXPECT_EQ(DeviceFrame::counter(payload, 2), 1u);
    EXPECT_EQ(DeviceFrame::counter(payload, 3), 256u);
    EXPECT_EQ(DeviceFrame::counter(payload, 4), 0x12345678u);
    // Index 5 and index -1 lie outside the payload. Index 4 needs bytes 16 to 19, which a 19-byte
    // payload lacks. Index 3 needs only bytes 12 to 15, so 16 bytes are enough.
    EXPECT_FALSE(DeviceFrame::counter(payload, 5));
    EXPECT_FALSE(DeviceFrame::counter(payload, -1));
    EXPECT_FALSE(DeviceFrame::counter(payload.left(19), 4));
    EXPECT_EQ(DeviceFrame::counter(payload.left(16), 3), 256u);
    EXPECT_FALSE(DeviceFrame::counter(QByteArray(), 0));
}
