/*
 * Pins the Hex helpers and the byte-to-port-state mapping with tables and loops over every byte.
 * It covers upper-case encoding, the lenient hexToBytes that stops early and never returns an
 * empty array, the strict hexToInt that throws HexError on anything that is not a plain hex
 * number, and byteToHex agreeing with bytesToHex for all 256 bytes.
 */
#include "monitor/core/Hex.h"
#include "monitor/core/PortState.h"

#include <gtest/gtest.h>

TEST(Hex, BytesToHexIsTwoUpperCaseDigitsPerByte)
{
    EXPECT_EQ(Hex::bytesToHex(QByteArray()), "");
    EXPECT_EQ(Hex::bytesToHex(QByteArray::fromHex("00")), "00");
    EXPECT_EQ(Hex::bytesToHex(QByteArray::fromHex("0011223344aaFF")), "0011223344AAFF");
}

TEST(Hex, HexToBytesTable)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray bytes;
    };
    // Taken together, the rows show that decoding stops at the first non-hex pair, drops an odd
    // last digit and cuts at the first zero byte; whenever nothing is left, the result is a single
    // zero byte rather than an empty array.
    const Case cases[] = {
        {"zero pair gives the single zero byte", "00", QByteArray(1, '\0')},
        {"digit pair", "30", QByteArray("\x30")},
        {"pair below ten", "0A", QByteArray("\x0A")},
        {"lower case", "0c", QByteArray("\x0C")},
        {"several pairs", "0210aB", QByteArray::fromHex("0210AB")},
        {"empty text gives zero byte", "", QByteArray(1, '\0')},
        {"stops at the first non-hex pair", "41G142", QByteArray("A")},
        {"odd last digit is ignored", "414", QByteArray("A")},
        {"ends before the first zero byte", "410042", QByteArray("A")},
        {"leading zero byte leaves nothing, so zero byte", "0041", QByteArray(1, '\0')},
        {"space is not a digit", " 41", QByteArray(1, '\0')},
    };
    for (const Case &c : cases) {
        // The loop shares one EXPECT, so this names the failing row in the output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex::hexToBytes(c.text), c.bytes);
    }
}

TEST(Hex, HexToIntReadsMostSignificantDigitFirstInEitherCase)
{
    EXPECT_EQ(Hex::hexToInt("0"), 0u);
    EXPECT_EQ(Hex::hexToInt("0014"), 20u);
    EXPECT_EQ(Hex::hexToInt("0100"), 256u);
    EXPECT_EQ(Hex::hexToInt("00002710"), 10000u);
    EXPECT_EQ(Hex::hexToInt("ffffffff"), 4294967295u);
    // Sixteen F digits exactly fill quint64; the next test shows that seventeen digits are
    // rejected rather than wrapped.
    EXPECT_EQ(Hex::hexToInt("FFFFFFFFFFFFFFFF"), std::numeric_limits<quint64>::max());
}

TEST(Hex, HexToIntRejectsWhatIsNoHexNumber)
{
    // Empty text, a sign, a space on either side, a 0x prefix and a seventeen-digit value all
    // throw.
    for (const QString &text : {QString(), QString("G1"), QString(" 1"), QString("1 "), QString("$1"),
                                QString("-1"), QString("0x10"), QString("10000000000000000")}) {
        SCOPED_TRACE(text.toStdString());
        try {
            Hex::hexToInt(text);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << "no error raised";
        } catch (const HexError &e) {
            EXPECT_STREQ(e.what(), "No Hex-Number");
        }
    }
}

TEST(Hex, EachByteHasItsTwoDigitsShared)
{
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(Hex::byteToHex(quint8(b)), Hex::bytesToHex(QByteArray(1, char(b)))) << b;
    EXPECT_EQ(Hex::byteToHex(0x0A), "0A");
    // Equal data pointers from two separate calls show that byteToHex hands out shared storage
    // rather than building a new string each time.
    EXPECT_EQ(Hex::byteToHex(0x30).constData(), Hex::byteToHex(0x30).constData()) << "made once";
}

// A port status byte gives the state its two hex digits give, for every byte.
TEST(PortState, AByteGivesTheStateOfItsHexDigits)
{
    // Byte 2, for example, reads as the text 02 and gives Connected; every other byte must agree
    // in the same way.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(PortState::fromByte(quint8(b)), PortState::fromText(Hex::byteToHex(quint8(b)))) << b;
    EXPECT_EQ(PortState::fromByte(2), PortState::Connected);
    EXPECT_EQ(PortState::fromByte(0xFF), PortState::Unknown);
}
