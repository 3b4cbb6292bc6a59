/*
 * Pins the byte layout of each device message: search request, device announcement, set-address
 * message, MAC-only requests, network record, and the port operation and serial records. Sample
 * values are built and compared with hand-written hex, then read back. Readers are also run
 * against short input and against bytes outside their option lists.
 */
#include "tool/protocol/CodecError.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/SetAddressMessage.h"
#include "tests/tool_protocol/Bytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
const char *const Mac = "00-1A-2B-3C-4D-5E";
const char *const MacHex = "00 1a 2b 3c 4d 5e";

DeviceAnnouncement sampleAnnouncement()
{
    return DeviceAnnouncement{Mac, "192.168.10.20", "192.168.10.1", "255.255.255.0", "Pump room",
                              "192.168.10.5", "2.1.07", "CB-4100 Quad Server"};
}

// MAC at 2-7 and three addresses at 8-19. A 32-byte name sits at 20-51, a fourth address at 52-55,
// an 8-byte version at 56-63 and a 20-byte model at 64-83, with 03 at 84.
QByteArray sampleAnnouncementBytes()
{
    return hexBytes("02 67") + hexBytes(MacHex) + hexBytes("c0 a8 0a 14  c0 a8 0a 01  ff ff ff 00")
        + QByteArray("Pump room") + zeros(23) + hexBytes("c0 a8 0a 05") + QByteArray("2.1.07") + zeros(2)
        + QByteArray("CB-4100 Quad Server") + zeros(1) + hexBytes("03");
}

NetworkRecord sampleNetwork()
{
    NetworkRecord r;
    r.macText = Mac;
    r.networkType = 1;
    r.ip = "10.0.0.7";
    r.gateway = "10.0.0.1";
    r.mask = "255.255.0.0";
    r.dns = "8.8.4.4";
    r.name = "Dock";
    r.corvanelIp = "10.0.0.2";
    r.corvanelPort = "4000";
    r.telnet = 1;
    r.ssh = 0;
    r.ftp = 1;
    r.web = 0;
    r.lanPort = true;
    r.bridge = 1;
    r.lanIp = "172.16.0.1";
    r.lanMask = "255.255.255.0";
    r.portCount = 4;
    r.deviceByte = 0x5A;
    return r;
}

// Offsets: 8 network type, 9-24 four addresses, 25-56 name, 57-60 server address and 61-62 its
// port 4000 as a0 0f. Then 63-66 four service bytes, 67 LAN port, 68 bridge, 69-76 LAN address and
// mask, 77 reserved, 78 port count, 79 device byte, 80 the 03.
QByteArray sampleNetworkBytes(char letter)
{
    return hexBytes("02") + QByteArray(1, letter) + hexBytes(MacHex) + hexBytes("01")
        + hexBytes("0a 00 00 07  0a 00 00 01  ff ff 00 00  08 08 04 04") + QByteArray("Dock") + zeros(28)
        + hexBytes("0a 00 00 02  a0 0f  01 00 01 00  01  01  ac 10 00 01  ff ff ff 00  00  04  5a  03");
}

PortOperationRecord sampleOperation()
{
    PortOperationRecord r;
    r.macText = Mac;
    r.portIndex = 2;
    r.operation = "TCP_Server";
    r.sourcePort = "4001";
    r.alias = "Scanner";
    r.type = "Modem";
    r.destIp = "10.0.0.9";
    r.destPort = "70000";
    r.alive = "30";
    r.latency = "5";
    r.noDelay = true;
    return r;
}

// Offsets: 8 port index, 9 operation (TCP_Server is 2), 10-11 source port 4001 as a1 0f, 12-27
// alias, 28 port type. Then 29-32 destination, 33-34 destination port 70000 wrapped to 0x1170,
// 35-36 alive 30 as 1e 00, 37-38 latency, 39 no-delay flag, 40 the 03.
QByteArray sampleOperationBytes(char letter)
{
    return hexBytes("02") + QByteArray(1, letter) + hexBytes(MacHex) + hexBytes("02 02 a1 0f")
        + QByteArray("Scanner") + zeros(9) + hexBytes("01 0a 00 00 09 70 11 1e 00 05 00 01 03");
}

PortSerialRecord sampleSerial()
{
    PortSerialRecord r;
    r.macText = Mac;
    r.portIndex = 15;
    r.interface = "RS485NE";
    r.baudRate = "115200";
    r.dataBits = "8";
    r.stopBits = "1";
    r.parity = "Odd";
    r.flowControl = "Xon/Xoff";
    return r;
}
} // namespace

TEST(MessageLayout, SearchRequestIsThreeBytes)
{
    EXPECT_EQ(dump(SearchRequest::build()), "02 67 03");
}

TEST(MessageLayout, DeviceAnnouncementByteForByte)
{
    const QByteArray built = sampleAnnouncement().build();
    ASSERT_EQ(built.size(), 85);
    EXPECT_EQ(dump(built), dump(sampleAnnouncementBytes()));
}

TEST(MessageLayout, DeviceAnnouncementReadsBack)
{
    const auto read = DeviceAnnouncement::read(sampleAnnouncementBytes());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, sampleAnnouncement());
}

// Version and model filled to full width with no NUL are read back whole, so nothing is lost at a
// field's edge.
TEST(MessageLayout, DeviceAnnouncementIsCutToItsFieldsAsReceived)
{
    QByteArray bytes = sampleAnnouncementBytes();
    bytes.replace(56, 8, "12345678");
    bytes.replace(64, 20, "ABCDEFGHIJKLMNOPQRST");
    const auto read = DeviceAnnouncement::read(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->version, "12345678");
    EXPECT_EQ(read->model, "ABCDEFGHIJKLMNOPQRST");
}

TEST(MessageLayout, ShortRecordsAreDroppedNotReadPastTheirEnd)
{
    // Each reader against every length below its layout (the shortened copy still ends in ETX).
    using Reader = std::function<bool(const QByteArray &)>;
    struct Case { const char *what; QByteArray full; Reader read; };
    const Case cases[] = {
        {"announcement", sampleAnnouncementBytes(),
         [](const QByteArray &b) { return DeviceAnnouncement::read(b).has_value(); }},
        {"network record", sampleNetworkBytes('n'),
         [](const QByteArray &b) { return NetworkRecord::read(b).has_value(); }},
        {"port operation record", sampleOperationBytes('o'),
         [](const QByteArray &b) { PortOperationRecord r; return PortOperationRecord::read(b, r); }},
        {"port serial record", sampleSerial().build(),
         [](const QByteArray &b) { PortSerialRecord r; return PortSerialRecord::read(b, r); }},
        {"set-address message", SetAddressMessage{Mac, "1.2.3.4", "1.2.3.1", "255.0.0.0", "1.2.3.9", "x"}.build(),
         [](const QByteArray &b) { return SetAddressMessage::read(b).has_value(); }},
        {"read request", MacRequest{'N', Mac}.build(),
         [](const QByteArray &b) { return MacRequest::read(b).has_value(); }},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.read(c.full)) << c.what << " at full length";
        for (int size = 0; size < c.full.size(); ++size) {
            QByteArray shortened = c.full.left(size);
            // Below two bytes the copy is left alone, since writing 03 over a lone byte would
            // replace its 02.
            if (size >= 2)
                shortened.back() = 0x03;
            EXPECT_FALSE(c.read(shortened)) << c.what << " of " << size << " bytes";
        }
    }
}

TEST(MessageLayout, SetAddressMessageByteForByte)
{
    // The four addresses fill bytes 8-23 and the 32-byte name fills 24-55, so the message is 57
    // bytes with the 03.
    const SetAddressMessage m{Mac, "192.168.10.21", "192.168.10.1", "255.255.255.0", "192.168.10.5", "Dock 3"};
    const QByteArray expected = hexBytes("02 53") + hexBytes(MacHex)
        + hexBytes("c0 a8 0a 15  c0 a8 0a 01  ff ff ff 00  c0 a8 0a 05") + QByteArray("Dock 3") + zeros(26)
        + hexBytes("03");
    const QByteArray built = m.build();
    ASSERT_EQ(built.size(), 57);
    EXPECT_EQ(dump(built), dump(expected));
    EXPECT_EQ(SetAddressMessage::read(built), m);
}

// Addresses are parsed while building, so a bad part throws the integer message before any bytes
// are returned.
TEST(MessageLayout, SetAddressMessageWithABadAddressSendsNothing)
{
    const SetAddressMessage m{Mac, "192.168.10.x", "192.168.10.1", "255.255.255.0", "192.168.10.5", ""};
    try {
        m.build();
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "'x' is not a valid integer value");
    }
}

// A MAC request is 02, the letter, the six MAC bytes and 03, nine bytes in all.
TEST(MessageLayout, MacRequestsByteForByte)
{
    for (const char letter : {'N', 'O', 'U', 'A'}) {
        const QByteArray built = MacRequest{letter, Mac}.build();
        EXPECT_EQ(dump(built), dump(hexBytes("02") + QByteArray(1, letter) + hexBytes(MacHex) + hexBytes("03")));
        EXPECT_EQ(MacRequest::read(built), (MacRequest{letter, Mac}));
    }
    // The apply answer may be longer; nothing after the MAC is read.
    const auto answer = MacRequest::read(hexBytes("02 61") + hexBytes(MacHex) + hexBytes("ff ff 03"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->letter, 'a');
    EXPECT_EQ(answer->macText, Mac);
}

TEST(MessageLayout, NetworkRecordByteForByte)
{
    const QByteArray built = sampleNetwork().build();
    ASSERT_EQ(built.size(), 81);
    EXPECT_EQ(dump(built), dump(sampleNetworkBytes('N')));
}

TEST(MessageLayout, NetworkRecordReadsBack)
{
    auto read = NetworkRecord::read(sampleNetworkBytes('n'));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->letter, 'n');
    // The letter comes back as received; setting it to 'N' lets the rest compare with the sample
    // built as 'N'.
    read->letter = 'N';
    EXPECT_EQ(*read, sampleNetwork());
}

// On build, -1 and a value past the bridge list both go out as 0xFF, false gives 0, and 70000
// wraps to 70 11.
TEST(MessageLayout, NetworkRecordChoicesAndLanPortByte)
{
    NetworkRecord r = sampleNetwork();
    r.networkType = -1; // no choice
    r.bridge = 7;       // beyond the list
    r.lanPort = false;
    r.corvanelPort = "70000";
    const QByteArray built = r.build();
    EXPECT_EQ(quint8(built[8]), 0xFF);
    EXPECT_EQ(quint8(built[68]), 0xFF);
    EXPECT_EQ(quint8(built[67]), 0);
    EXPECT_EQ(dump(built.mid(61, 2)), "70 11");

    QByteArray received = sampleNetworkBytes('n');
    received[67] = 2; // only exactly 1 means a LAN port
    received[8] = 9;  // kept as received
    received[77] = char(0xEE); // reserved, ignored
    // On read, byte 8 becomes the raw number 9 with no list check, and the reserved byte is not
    // kept, so building again writes 0 there.
    const auto read = NetworkRecord::read(received);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->lanPort);
    EXPECT_EQ(read->networkType, 9);
    EXPECT_EQ(quint8(read->build()[77]), 0);
}

TEST(MessageLayout, NetworkRecordWithABadPortFailsWithTheIntegerMessage)
{
    NetworkRecord r = sampleNetwork();
    r.corvanelPort = "40o0";
    try {
        r.build();
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "'40o0' is not a valid integer value");
    }
}

TEST(MessageLayout, PortOperationRecordByteForByte)
{
    const QByteArray built = sampleOperation().build();
    ASSERT_EQ(built.size(), 41);
    EXPECT_EQ(dump(built), dump(sampleOperationBytes('O')));
}

TEST(MessageLayout, PortOperationRecordReadsBack)
{
    PortOperationRecord read;
    ASSERT_TRUE(PortOperationRecord::read(sampleOperationBytes('o'), read));
    PortOperationRecord expected = sampleOperation();
    expected.letter = 'o';
    expected.destPort = "4464"; // 70000 travelled as its low 16 bits
    EXPECT_EQ(read, expected);
}

// Text missing from its list is sent as 0xFF: the port type at offset 28 and the empty operation
// at offset 9.
TEST(MessageLayout, PortOperationRecordUnknownTextIsFF)
{
    PortOperationRecord r = sampleOperation();
    r.type = "Voice";
    r.operation = "";
    const QByteArray built = r.build();
    EXPECT_EQ(quint8(built[9]), 0xFF);
    EXPECT_EQ(quint8(built[28]), 0xFF);
}

// Unlike building, reading a byte past its list throws. Because read fills the caller's record
// field by field, fields before the port type hold values after the throw and later ones stay
// empty.
TEST(MessageLayout, PortOperationRecordChoiceBeyondItsListStopsTheRead)
{
    QByteArray bytes = sampleOperationBytes('o');
    bytes[28] = 2; // port type: only 0 and 1 exist
    PortOperationRecord read;
    try {
        PortOperationRecord::read(bytes, read);
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "List index out of bounds (2)");
    }
    // The fields before it are filled, the later ones are not.
    EXPECT_EQ(read.alias, "Scanner");
    EXPECT_EQ(read.operation, "TCP_Server");
    EXPECT_EQ(read.sourcePort, "4001");
    EXPECT_EQ(read.destIp, "");
}

TEST(MessageLayout, PortSerialRecordByteForByte)
{
    const QByteArray built = sampleSerial().build();
    // After the MAC: port index 15 as 0f, then one byte each for interface, baud rate, data bits,
    // stop bits, parity and flow control, then 03.
    EXPECT_EQ(dump(built), dump(hexBytes("02 55") + hexBytes(MacHex) + hexBytes("0f 02 0a 03 00 01 01 03")));
    PortSerialRecord read;
    ASSERT_TRUE(PortSerialRecord::read(built, read));
    EXPECT_EQ(read, sampleSerial());
}

TEST(MessageLayout, PortSerialRecordTypedTextsNotInTheirListAreFF)
{
    PortSerialRecord r = sampleSerial();
    r.stopBits = "1.5";
    r.flowControl = "DTR/DSR";
    const QByteArray built = r.build();
    // Stop bits sit at offset 12 and flow control at 14.
    EXPECT_EQ(quint8(built[12]), 0xFF);
    EXPECT_EQ(quint8(built[14]), 0xFF);
}

TEST(MessageLayout, PortSerialRecordChoiceBeyondItsListStopsTheRead)
{
    QByteArray bytes = sampleSerial().build();
    // Read takes the lower-case letter too. The 0xFF stop-bits byte throws with its value 255,
    // leaving data bits filled and every field from stop bits on empty.
    bytes[1] = 'u';
    bytes[12] = char(0xFF); // stop bits
    PortSerialRecord read;
    try {
        PortSerialRecord::read(bytes, read);
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "List index out of bounds (255)");
    }
    EXPECT_EQ(read.dataBits, "8");
    EXPECT_EQ(read.stopBits, "");
    EXPECT_EQ(read.parity, "");
}
