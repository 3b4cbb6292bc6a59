/*
 * Checks the conversions between typed text and the fixed-width bytes of device messages. These
 * cover MAC and IPv4 text, 16-bit numbers, NUL-padded name and alias fields, ASCII decimal fields,
 * and option lists whose entries travel as their positions. Most cases pair an input with the
 * exact bytes or text expected, so a changed layout shows up as a byte-level difference through
 * dump. Error cases also pin the exact CodecError text.
 */
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/OptionList.h"
#include "tests/tool_protocol/Bytes.h"

#include <gtest/gtest.h>

TEST(FieldCodec, MacTextIsUpperCaseHexPairsJoinedByDashes)
{
    // Each byte becomes two upper-case hex digits, and the six pairs are joined by dashes, so 0x1a
    // shows as "1A".
    EXPECT_EQ(FieldCodec::macToText(hexBytes("00 1a 2b 3c 4d 5e")), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(FieldCodec::macFromText("00-1A-2B-3C-4D-5E"), hexBytes("00 1a 2b 3c 4d 5e"));
    // Only the pairs at positions 0, 3, ... are read; the separators are not examined.
    EXPECT_EQ(FieldCodec::macFromText("ff:ee:dd:cc:bb:aa"), hexBytes("ff ee dd cc bb aa"));
}

// A bad pair is reported in the same words parseInteger uses, and the message quotes only that
// pair.
TEST(FieldCodec, MacTextThatIsNotHexFailsWithTheIntegerMessage)
{
    try {
        FieldCodec::macFromText("00-1A-2B-3C-4D-ZZ");
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "'ZZ' is not a valid integer value");
    }
    EXPECT_THROW(FieldCodec::macFromText("00-1A"), CodecError); // too short: never read past the text
}

// normaliseMacText returns no value instead of throwing. A typed MAC must use one separator
// throughout, or none, and hold exactly six hex pairs; it comes back upper case with dashes.
TEST(FieldCodec, TypedMacTextIsNormalised)
{
    struct Case { const char *typed; const char *expected; };
    const Case cases[] = {
        {"00-1a-2b-3c-4d-5e", "00-1A-2B-3C-4D-5E"},
        {"00:1A:2B:3C:4D:5E", "00-1A-2B-3C-4D-5E"},
        {"001A2B3C4D5E", "00-1A-2B-3C-4D-5E"},
        {"00-1A:2B-3C-4D-5E", nullptr},  // mixed separators
        {"00-1A-2B-3C-4D", nullptr},     // five pairs
        {"00-1A-2B-3C-4D-5G", nullptr},  // not hex
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const auto got = FieldCodec::normaliseMacText(c.typed);
        if (c.expected)
            EXPECT_EQ(got, std::optional<QString>(c.expected)) << c.typed;
        else
            EXPECT_FALSE(got.has_value()) << c.typed;
    }
}

// Each dotted part is parsed as an integer and only its low byte is kept: 256 is 0x100 and gives
// 00, 257 gives 01, and -1 gives ff.
TEST(FieldCodec, IpTextToBytesKeepsTheLow8BitsOfEachPart)
{
    struct Case { const char *text; const char *bytes; };
    const Case cases[] = {
        {"192.168.0.1", "c0 a8 00 01"},
        {"0.0.0.0", "00 00 00 00"},
        {"255.255.255.255", "ff ff ff ff"},
        {"256.257.0.1", "00 01 00 01"}, // parts above 255 wrap
        {"-1.0.0.1", "ff 00 00 01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dump(FieldCodec::ipFromText(c.text)), dump(hexBytes(c.bytes))) << c.text;
    EXPECT_EQ(FieldCodec::ipToText(hexBytes("c0 a8 00 01")), "192.168.0.1");
    EXPECT_EQ(FieldCodec::ipToText(hexBytes("ff 00 ff 00")), "255.0.255.0");
}

// A missing fourth part, or an empty part between dots, is quoted as ''. With five parts the whole
// text is quoted.
TEST(FieldCodec, IpTextWithAPartThatIsNotANumberNamesThatPart)
{
    struct Case { const char *text; const char *message; };
    const Case cases[] = {
        {"10.0.x.1", "'x' is not a valid integer value"},
        {"10.0.0", "'' is not a valid integer value"},
        {"10..0.1", "'' is not a valid integer value"},
        {"10.0.0.1%", "'1%' is not a valid integer value"},
        {"1.2.3.4.5", "'1.2.3.4.5' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        try {
            FieldCodec::ipFromText(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const CodecError &e) {
            EXPECT_EQ(e.text(), c.message) << c.text;
        }
    }
}

// isValidIp is stricter than ipFromText: exactly four parts of plain digits, each 0 to 255, with
// no sign, space or stray character. "0256" is 256 and fails.
TEST(FieldCodec, IpValidityCheck)
{
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"192.168.0.1", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"010.001.0.9", true},
        {"256.0.0.1", false},  {"1.2.3", false},  {"1.2.3.4.5", false},    {"1.2.3.a", false},
        {"1..3.4", false},     {"", false},       {"1.2.3.4%", false},     {"1.2.'3.4", false},
        {"-1.2.3.4", false},   {"+1.2.3.4", false}, {" 1.2.3.4", false},   {"1.2.3.0256", false},
        // Leading zeros do not change the number a part stands for.
        {"0192.168.0.0001", true}, {"1.2.3.0000000255", true}, {"1.2.3.99999999999", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldCodec::isValidIp(c.text), c.valid) << c.text;
}

TEST(FieldCodec, PlainIpDropsLeadingZerosOfValidAddressesOnly)
{
    struct Case { const char *typed; const char *plain; };
    const Case cases[] = {
        {"010.000.000.077", "10.0.0.77"},  {"10.0.0.77", "10.0.0.77"},     {"0.0.0.0", "0.0.0.0"},
        {"000.00.0.0255", "0.0.0.255"},    {"192.168.001.100", "192.168.1.100"},
        {"010.0.0.256", "010.0.0.256"},     {"010.0.0", "010.0.0"},         {"1.2.3.4%", "1.2.3.4%"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldCodec::plainIp(c.typed), c.plain) << c.typed;
}

// 4000 is 0x0FA0, stored as a0 0f. 70000 is 0x11170, whose low 16 bits 0x1170 give 70 11, and
// 65536 wraps to 00 00. Text that parseInteger refuses, including a value past the signed 32-bit
// range, throws instead of wrapping.
TEST(FieldCodec, SixteenBitNumbersAreLowByteFirstAndWrap)
{
    EXPECT_EQ(dump(FieldCodec::u16Bytes(4000)), dump(hexBytes("a0 0f")));
    EXPECT_EQ(dump(FieldCodec::u16FromText("70000")), dump(hexBytes("70 11")));
    EXPECT_EQ(dump(FieldCodec::u16FromText("65535")), dump(hexBytes("ff ff")));
    EXPECT_EQ(dump(FieldCodec::u16FromText("65536")), dump(hexBytes("00 00")));
    // u16At takes the low byte at the given offset and the high byte after it.
    EXPECT_EQ(FieldCodec::u16At(hexBytes("00 a0 0f"), 1), 4000);
    EXPECT_THROW(FieldCodec::u16FromText("40a0"), CodecError);
    EXPECT_THROW(FieldCodec::u16FromText(""), CodecError);
    EXPECT_THROW(FieldCodec::u16FromText("99999999999"), CodecError);
}

TEST(FieldCodec, NameIsUtf8PaddedTo32BytesAndALongerOneIsRefused)
{
    EXPECT_EQ(FieldCodec::nameBytes("Line 1"), QByteArray("Line 1") + zeros(26));
    EXPECT_EQ(FieldCodec::nameBytes(QString(32, 'n')), QByteArray(32, 'n'));
    // 11 three-byte characters are 33 bytes: cut, the name would end in half a character.
    const struct {
        QString name;
        const char *error;
    } tooLong[] = {
        {QString(11, QChar(0xD55C)), "Device Name is 33 bytes long in UTF-8; at most 32 bytes fit"},
        {QString(33, 'n'), "Device Name is 33 bytes long in UTF-8; at most 32 bytes fit"},
    };
    for (const auto &c : tooLong) {
        try {
            FieldCodec::nameBytes(c.name);
            ADD_FAILURE() << "not refused: " << c.name.toStdString();
        } catch (const CodecError &e) {
            EXPECT_EQ(e.text(), c.error);
        }
    }
}

// These cases show announcedName decoding at most the first 31 bytes and stopping at the first
// NUL. A character cut at the field's end is dropped with its fragment, and bytes that are not
// valid UTF-8 before the NUL give an empty name.
TEST(FieldCodec, AnnouncedNameDecoding)
{
    const QByteArray hangul10 = QString(10, QChar(0xD55C)).toUtf8(); // 30 bytes
    struct Case { const char *what; QByteArray field; QString expected; };
    const Case cases[] = {
        {"text before the NUL", QByteArray("Pump room") + zeros(23), "Pump room"},
        {"empty name", zeros(32), ""},
        {"32 ASCII bytes, no NUL: only 31 show", QByteArray(32, 'A'), QString(31, 'A')},
        {"a character cut at the 32-byte limit", QString(11, QChar(0xD55C)).toUtf8().left(32),
         QString(10, QChar(0xD55C))},
        {"30 bytes of text then NUL", hangul10 + zeros(2), QString(10, QChar(0xD55C))},
        {"invalid before the NUL gives nothing", QByteArray("\xff\xfe") + zeros(30), ""},
        {"nothing decodes", QByteArray(32, '\xff'), ""},
        // The first byte is NUL; the whole field without its last byte decodes, ends at NUL.
        {"NUL first", zeros(1) + QByteArray("abc") + zeros(28), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldCodec::announcedName(c.field), c.expected) << c.what;
}

// recordName, unlike announcedName, uses all 32 bytes, so 32 'B's show in full.
TEST(FieldCodec, RecordNameDecodesTheWholeField)
{
    EXPECT_EQ(FieldCodec::recordName(QByteArray("Gate 2") + zeros(26)), "Gate 2");
    EXPECT_EQ(FieldCodec::recordName(QByteArray(32, 'B')), QString(32, 'B'));
    // A name an older tool cut inside a character keeps its whole characters.
    EXPECT_EQ(FieldCodec::recordName(QString(11, QChar(0xD55C)).toUtf8().left(32)), QString(10, QChar(0xD55C)));
}

// Aliases are 16-byte fields padded with NUL. An alias of exactly 16 bytes fills the field with no
// NUL and still reads back whole.
TEST(FieldCodec, AliasAndAsciiFields)
{
    EXPECT_EQ(FieldCodec::aliasBytes("Scanner"), QByteArray("Scanner") + zeros(9));
    EXPECT_EQ(FieldCodec::aliasBytes("abcdefghijklmnop"), QByteArray("abcdefghijklmnop"));
    EXPECT_EQ(FieldCodec::aliasText(QByteArray("Scanner") + zeros(9)), "Scanner");
    EXPECT_EQ(FieldCodec::aliasText(QByteArray("abcdefghijklmnop")), "abcdefghijklmnop");
    // An alias longer than its 16 bytes is refused, not cut: six Korean syllables are 18 bytes.
    const QString korean = QString::fromUtf8("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC\xEC\x8B\xA4\xEB\xB3\xB4\xEC\x9D\xBC");
    // The last case is 15 ASCII bytes plus one two-byte UTF-8 character, 17 bytes, so a single
    // multi-byte character at the end is enough to be refused.
    const std::pair<QString, const char *> tooLong[] = {
        {"abcdefghijklmnopq", "Port Alias is 17 bytes long in UTF-8; at most 16 bytes fit"},
        {korean, "Port Alias is 18 bytes long in UTF-8; at most 16 bytes fit"},
        {"abcdefghijklmno\xC3\xA9", "Port Alias is 17 bytes long in UTF-8; at most 16 bytes fit"},
    };
    for (const auto &[alias, error] : tooLong) {
        try {
            FieldCodec::aliasBytes(alias);
            ADD_FAILURE() << "not refused: " << alias.toStdString();
        } catch (const CodecError &e) {
            EXPECT_EQ(e.text(), error);
        }
    }
    // Building the record adds the port number to the alias error, and that number is portIndex
    // plus one: index 2 is reported as "Port 3".
    PortOperationRecord record{'O', "00-1A-2B-3C-4D-5E", 2, "TCP_Server", "4001", korean, "Data", "10.0.0.1", "0", "0", "0", false};
    try {
        record.build();
        ADD_FAILURE() << "an alias of 18 bytes was built";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "Port 3: Port Alias is 18 bytes long in UTF-8; at most 16 bytes fit");
    }
    EXPECT_EQ(FieldCodec::asciiText(QByteArray("1.02.3") + zeros(2)), "1.02.3");
}

TEST(FieldCodec, AnAliasIsWrittenBackAsTheBytesTheDeviceHolds)
{
    // Read and written again, an alias is the same 16 bytes, UTF-8 or not.
    const QByteArray fields[] = {
        QByteArray("caf\xE9") + zeros(12),
        QByteArray("\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7\xF6\xF5\xF4\xF3\xF2\xF1\xF0"),
        QByteArray("Kiln \xEB\xB3") + zeros(9), // a character cut by an older tool
        QByteArray("ab\0junk", 8) + zeros(8),      // bytes after an inner 0x00
        QByteArray("\x1B[31mred\r") + zeros(7),
        zeros(16),
    };
    for (const QByteArray &field : fields) {
        SCOPED_TRACE(field.toHex().toStdString());
        ASSERT_EQ(field.size(), 16);
        // aliasText must carry bytes it cannot decode, inner NULs and control bytes unchanged,
        // since aliasBytes has to turn that text back into the identical 16 bytes.
        EXPECT_EQ(FieldCodec::aliasBytes(FieldCodec::aliasText(field)), field);
    }
    // aliasIsText tells a decoded alias from one that only carries raw bytes: valid UTF-8 gives
    // true, a lone 0xE9 gives false.
    EXPECT_TRUE(FieldCodec::aliasIsText(FieldCodec::aliasText(QByteArray("caf\xC3\xA9") + zeros(11))));
    EXPECT_FALSE(FieldCodec::aliasIsText(FieldCodec::aliasText(QByteArray("caf\xE9") + zeros(12))));
    // The carried bytes come back without their NUL padding.
    EXPECT_EQ(FieldCodec::aliasRawBytes(FieldCodec::aliasText(QByteArray("caf\xE9") + zeros(12))), "caf\xE9");

    PortOperationRecord record;
    QByteArray bytes = PortOperationRecord{'o', "00-1A-2B-3C-4D-5E", 0, "TCP_Server", "4001", "x", "Data",
                                           "10.0.0.1", "0", "0", "0", false}
                           .build();
    // Offsets 12 to 27 of a port operation record hold the alias, so this plants a non-UTF-8 alias
    // in an otherwise valid record.
    bytes.replace(12, 16, QByteArray("caf\xE9") + zeros(12));
    ASSERT_TRUE(PortOperationRecord::read(bytes, record));
    record.letter = 'o';
    // Read and built again, the record equals the received bytes, so such an alias survives a read
    // and rebuild.
    EXPECT_EQ(record.build(), bytes);
}

// firmwareDecimal writes ASCII digits NUL-padded to the width; the ten digits of 4294967295 leave
// two NULs in 12 bytes. firmwareDecimalValue gives no value for an all-NUL field or a non-digit
// instead of throwing.
TEST(FieldCodec, FirmwareDecimalFields)
{
    EXPECT_EQ(FieldCodec::firmwareDecimal(12, 8), QByteArray("12") + zeros(6));
    EXPECT_EQ(FieldCodec::firmwareDecimal(4294967295u, 12), QByteArray("4294967295") + zeros(2));
    EXPECT_EQ(FieldCodec::firmwareDecimalValue(QByteArray("12") + zeros(6)), 12u);
    EXPECT_EQ(FieldCodec::firmwareDecimalValue(QByteArray("00000003")), 3u);
    EXPECT_FALSE(FieldCodec::firmwareDecimalValue(zeros(8)).has_value());
    EXPECT_FALSE(FieldCodec::firmwareDecimalValue(QByteArray("1x") + zeros(6)).has_value());
}

// With leading zeros skipped, "-0002147483648" parses to the lowest 32-bit value, while
// "2147483648" is one past the top and is refused.
TEST(FieldCodec, IntegerParsing)
{
    EXPECT_EQ(FieldCodec::parseInteger("4000"), 4000);
    EXPECT_EQ(FieldCodec::parseInteger("-5"), -5);
    EXPECT_EQ(FieldCodec::parseInteger("+5"), 5);
    EXPECT_EQ(FieldCodec::parseInteger("000000000007"), 7); // leading zeros are not digits that count
    EXPECT_EQ(FieldCodec::parseInteger("-0002147483648"), -2147483648LL);
    for (const char *bad : {"", "-", "4 000", " 1", "0x10", "2147483648", "1.5"}) {
        try {
            FieldCodec::parseInteger(bad);
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const CodecError &e) {
            EXPECT_EQ(e.text(), QString("'%1' is not a valid integer value").arg(bad));
        }
    }
}

// Each list maps a text to its zero-based position and back, and both directions are checked, so
// reordering a list changes the bytes a device receives.
TEST(OptionList, ChoicesTravelAsPositionsBothWays)
{
    struct Case { const OptionList *list; const char *text; quint8 byte; };
    const Case cases[] = {
        {&OptionList::operations(), "Disable", 0},       {&OptionList::operations(), "RFC2217", 12},
        {&OptionList::operations(), "UDP_Client", 7},    {&OptionList::portTypes(), "Modem", 1},
        {&OptionList::interfaces(), "RS485E", 3},        {&OptionList::baudRates(), "150", 0},
        {&OptionList::baudRates(), "921600", 13},        {&OptionList::dataBits(), "8", 3},
        {&OptionList::stopBits(), "2", 1},               {&OptionList::parities(), "Even", 2},
        {&OptionList::flowControls(), "RTS/CTS", 2},     {&OptionList::networkTypes(), "DHCP", 1},
        {&OptionList::services(), "Enable", 1},          {&OptionList::networkBridge(), "Disable", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.list->byteFor(c.text), c.byte) << c.text;
        EXPECT_EQ(c.list->textFor(c.byte), c.text) << c.text;
    }
}

// Text not in a list, or position -1, becomes 0xFF rather than failing. Asking for the text of a
// position past the end throws instead. RFC2217 sits at 12, so 13 is the first position outside
// the operations list.
TEST(OptionList, UnknownTextIsFFAndByteBeyondTheListFails)
{
    EXPECT_EQ(OptionList::baudRates().byteFor("14400"), 0xFF);
    EXPECT_EQ(OptionList::parities().byteFor(""), 0xFF);
    EXPECT_EQ(OptionList::networkTypes().byteForPosition(-1), 0xFF);
    EXPECT_EQ(OptionList::networkTypes().byteForPosition(1), 1);
    try {
        OptionList::operations().textFor(13);
        FAIL() << "no error";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "List index out of bounds (13)");
    }
    EXPECT_THROW(OptionList::stopBits().textFor(0xFF), CodecError);
}
