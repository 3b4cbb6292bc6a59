#include "common/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, DecodesValidUtf8)
{
    EXPECT_EQ(TextCodec::decodeDeviceName("Boiler-3"), "Boiler-3");
    EXPECT_EQ(TextCodec::decodeDeviceName("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC"), QString::fromUtf8("보일러"));
}

TEST(TextCodec, NameCutInsideAMultiByteCharacterStillShows)
{
    // "보일" followed by the first two bytes of "러".
    const QByteArray cut("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F");
    EXPECT_EQ(TextCodec::decodeDeviceName(cut), QString::fromUtf8("보일"));
    // Only the first byte of the second character.
    EXPECT_EQ(TextCodec::decodeDeviceName("\xEB\xB3\xB4\xEC"), QString::fromUtf8("보"));
}

TEST(TextCodec, HopelessBytesGiveAnEmptyName)
{
    EXPECT_EQ(TextCodec::decodeDeviceName("\xFF\xFF\xFF\xFF\xFF"), QString());
    EXPECT_EQ(TextCodec::decodeDeviceName(""), QString());
    EXPECT_FALSE(TextCodec::decodeUtf8Strict("\xC3").has_value());
}

TEST(TextCodec, LoggedDeviceBytesShowControlCharactersAndBrokenUtf8AsEscapes)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"plain text", "plain text"},
        {QByteArray("a\r\nb\tc\0d", 8), "a\\r\\nb\\tc\\x00d"},
        {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"\xEB\xB3\xB4\xEC\x9D\xBC", QString::fromUtf8("보일")},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"cut \xEB\xB3", "cut \\xEB\\xB3"},                   // a character cut short
        {"\xC0\xAF", "\\xC0\\xAF"},                           // an overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                  // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},         // past U+10FFFF
        {"\xC2\x85 and \xE2\x80\xA8", "\\u0085 and \\u2028"}, // line breaks of other kinds
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto &[bytes, expected] : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(TextCodec::escapeForLog(bytes), expected);
    }
    // In text already decoded only the control characters change.
    EXPECT_EQ(TextCodec::escapeControlCharacters(QStringLiteral("x\ny\\z\u2029")), "x\\ny\\z\\u2029");
    EXPECT_EQ(TextCodec::escapeControlCharacters(QStringLiteral("clean")), "clean");
}

TEST(TextCodec, BytesDecodedKeepingThemComeBackUnchanged)
{
    // Valid UTF-8 reads as text; any other byte is kept and written back as it was.
    const struct {
        QByteArray bytes;
        bool plainText;
    } cases[] = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80 pair", true},           // a character outside the BMP: a surrogate pair
        {QByteArray("nul\0inside", 10), true},
        {"caf\xE9", false},                         // Latin-1, not UTF-8
        {"\xFF\xFE\x80", false},
        {"cut \xEB\xB3", false},
        {"\xED\xA0\x80", false},                    // an encoded surrogate is not UTF-8
        {"\xC0\xAF", false},                         // overlong
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString text = TextCodec::decodeKeepingBytes(c.bytes);
        EXPECT_EQ(TextCodec::encodeKeepingBytes(text), c.bytes);
        EXPECT_EQ(TextCodec::holdsLoneSurrogate(text), !c.plainText);
        if (c.plainText) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes));
        }
    }
    // A lone surrogate that stands for no byte cannot be written.
    EXPECT_FALSE(TextCodec::encodeKeepingBytes(QString(QChar(0xD800))).has_value());
    EXPECT_FALSE(TextCodec::encodeKeepingBytes(QString(QChar(0xDC20))).has_value());
}

// Printable ASCII is skipped without asking the escape rules: whatever comes after a
// long plain stretch, and whatever is not ASCII, is escaped exactly as before.
TEST(TextCodec, LogLinesAreEscapedTheSameWhereverTheCharacterStands)
{
    const QString plain(70, QLatin1Char('p'));
    const struct {
        QString text;
        QString logLine;   // escapeLogLine
        QString controls;  // escapeControlCharacters
    } cases[] = {
        {plain, plain, plain},
        {plain + "\r\n", plain + "\\r\\n", plain + "\\r\\n"},
        {"\t" + plain, "\\t" + plain, "\\t" + plain},
        {plain + QChar(0x7F) + "x" + QChar(0), plain + "\\x7Fx\\x00", plain + "\\x7Fx\\x00"},
        {plain + QChar(0x85) + QChar(0x2028), plain + "\\u0085\\u2028", plain + "\\u0085\\u2028"},
        {plain + QChar(0x202E) + "x" + QChar(0xFEFF), plain + "\\u202Ex\\uFEFF", plain + QChar(0x202E) + "x" + QChar(0xFEFF)},
        {QString::fromUtf8("보일러 é \xF0\x9F\x98\x80 ~"), QString::fromUtf8("보일러 é \xF0\x9F\x98\x80 ~"),
         QString::fromUtf8("보일러 é \xF0\x9F\x98\x80 ~")},
        {QString::fromUtf8("보일러\n\xF0\x9F\x98\x80\x1B"), QString::fromUtf8("보일러\\n\xF0\x9F\x98\x80\\x1B"),
         QString::fromUtf8("보일러\\n\xF0\x9F\x98\x80\\x1B")},
        {"back\\slash ~ \x1F", "back\\slash ~ \\x1F", "back\\slash ~ \\x1F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextCodec::escapeLogLine(c.text), c.logLine);
        EXPECT_EQ(TextCodec::escapeControlCharacters(c.text), c.controls);
        EXPECT_EQ(TextCodec::holdsControlCharacter(c.text), c.controls != c.text);
        EXPECT_EQ(TextCodec::escapeLogLine(c.logLine), c.logLine) << "escaping twice changes nothing";
    }
    const QString clean = "[12:00:00]CMD<30> received. ";
    EXPECT_EQ(TextCodec::escapeLogLine(clean).constData(), clean.constData()) << "a clean line is not copied";
}

TEST(TextCodec, AppendedLogLinesAreTheirEscapedUtf8)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"", ""},
        {"plain ~ ascii", "plain ~ ascii"},
        {QString::fromUtf8("보일러 é \xF0\x9F\x98\x80"), "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC \xC3\xA9 \xF0\x9F\x98\x80"},
        {"a" + QString(QChar(0x7F)) + "\r\n", "a\\x7F\\r\\n"},
        {QString::fromUtf8("ascii first, then 보\t") + QChar(0x202E), "ascii first, then \xEB\xB3\xB4\\t\\u202E"},
    };
    for (const auto &[line, written] : cases) {
        SCOPED_TRACE(line.toStdString());
        QByteArray out("before|");
        TextCodec::appendLogLineUtf8(out, line);
        EXPECT_EQ(out, "before|" + written);
    }
}
