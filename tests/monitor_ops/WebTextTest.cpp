/*
 * Checks how device text is made inert: `WebText::html` escapes it for markup, and
 * `WebText::visible` gives the same text unescaped. `JsonWriter` writes it as JSON that Qt's
 * parser reads back. A second test builds a nested document with every kind of value and compares
 * the exact bytes.
 */
#include "monitor/ops/JsonWriter.h"
#include "monitor/ops/WebText.h"
#include "tests/support/QStringPrinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// The text as the JSON writer writes it, read back by Qt's own parser.
QString throughJson(const QString &text, QByteArray *json)
{
    // The text is wrapped in an array because the JSON parser here reads an array or an object at
    // top level, not a bare string.
    JsonWriter w;
    w.beginArray();
    w.value(text);
    w.endArray();
    *json = w.finish();
    return QJsonDocument::fromJson(*json).array().at(0).toString();
}

// UTF-16 halves with no partner, which cannot be written as UTF-8.
const QChar LoneHigh(0xD800);
const QChar LoneLow(0xDC00);

} // namespace

// Texts from devices that try to break out of the page, forge its lines or hide
// what they are. Each must come out inert in HTML and in JSON, as valid UTF-8.
TEST(WebText, HostileTextsStayInertInHtmlAndJson)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray html;      // what the page carries
        QString readBack;     // what a JSON reader gets back
    };
    const QString bidi = QString::fromUtf8("abc\xE2\x80\xAEgpj.exe");          // U+202E right-to-left override
    const QString isolate = QString::fromUtf8("x\xE2\x81\xA6y\xE2\x81\xA9z");   // U+2066 ... U+2069
    const QString korean = QString::fromUtf8("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC");
    const QString emoji = QString::fromUtf8("pump \xF0\x9F\x94\xA5");
    const Case cases[] = {
        {"a script element", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert(1)</script>"},
        {"an attribute break-out", "\" onmouseover=\"alert(1)", "&quot; onmouseover=&quot;alert(1)", "\" onmouseover=\"alert(1)"},
        {"single quotes and an entity", "it's &amp;", "it&#39;s &amp;amp;", "it's &amp;"},
        {"line breaks and a NUL", QString::fromLatin1("a\r\n[forged]\0b", 13), "a\\r\\n[forged]\\x00b",
         QString::fromLatin1("a\r\n[forged]\0b", 13)},
        {"an escape sequence", "\x1B[31mred", "\\x1B[31mred", "\x1B[31mred"},
        {"a C1 control and DEL", QString::fromUtf8("a\xC2\x85" "b\x7F"), "a\\u0085b\\x7F", QString::fromUtf8("a\xC2\x85" "b\x7F")},
        {"a line separator", QString::fromUtf8("a\xE2\x80\xA8" "b"), "a\\u2028b", QString::fromUtf8("a\xE2\x80\xA8" "b")},
        {"a right-to-left override", bidi, "abc\\u202Egpj.exe", bidi},
        {"isolates", isolate, "x\\u2066y\\u2069z", isolate},
        {"a byte-order mark inside a name", QString::fromUtf8("a\xEF\xBB\xBF" "b"), "a\\uFEFFb", QString::fromUtf8("a\xEF\xBB\xBF" "b")},
        {"a lone high surrogate (not UTF-16)", QString("a") + LoneHigh + "b", "a\xEF\xBF\xBD" "b", QString::fromUtf8("a\xEF\xBF\xBD" "b")},
        {"a lone low surrogate", QString(LoneLow) + "z", "\xEF\xBF\xBD" "z", QString::fromUtf8("\xEF\xBF\xBD" "z")},
        {"bytes that were not UTF-8, taken as 8-bit text", QString::fromLatin1("\xFF\xFE name"), "\xC3\xBF\xC3\xBE name",
         QString::fromLatin1("\xFF\xFE name")},
        {"Korean stays as it is", korean, korean.toUtf8(), korean},
        {"a character beyond the BMP stays whole", emoji, emoji.toUtf8(), emoji},
        {"a backslash stays a backslash", "C:\\dev\\n", "C:\\dev\\n", "C:\\dev\\n"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        const QByteArray html = WebText::html(c.text);
        EXPECT_EQ(html, c.html) << c.name;
        EXPECT_TRUE(validUtf8(html)) << c.name;
        for (const char forbidden : {'<', '>', '"', '\''})
            EXPECT_FALSE(html.contains(forbidden)) << c.name;
        // Undoes the five entities with `&amp;` last, so "&amp;amp;" becomes "&amp;" once and is
        // not decoded twice; the result must equal `visible`.
        EXPECT_EQ(WebText::visible(c.text).toUtf8(), QByteArray(c.html).replace("&lt;", "<").replace("&gt;", ">")
                                                          .replace("&quot;", "\"").replace("&#39;", "'").replace("&amp;", "&"))
            << c.name;

        QByteArray json;
        EXPECT_EQ(throughJson(c.text, &json), c.readBack) << c.name << ": " << json.toStdString();
        EXPECT_TRUE(validUtf8(json)) << c.name;
        for (const char forbidden : {'<', '>', '&', '\r', '\n', '\0'})
            EXPECT_FALSE(json.contains(forbidden)) << c.name << ": " << json.toStdString();
        EXPECT_FALSE(json.contains("\xE2\x80\xAE")) << c.name << ": a bidi control is escaped, not raw";
        EXPECT_FALSE(json.contains("\xEF\xBB\xBF")) << c.name << ": a byte-order mark is escaped, not raw";
    }
}

TEST(JsonWriter, NestsSeparatesAndWritesEveryKindOfValue)
{
    JsonWriter w;
    w.beginObject();
    w.key("list");
    w.beginArray();
    w.value(1);
    // The largest quint64, 2^64 - 1, is written exactly, not rounded through a double.
    w.value(quint64(18446744073709551615ull));
    w.value(-2.5);
    // A third comes out as 0.333, and infinity comes out as null because JSON has no number for
    // it.
    w.value(1.0 / 3.0);
    w.value(std::numeric_limits<double>::infinity());
    w.value(true);
    w.null();
    w.beginObject();
    w.endObject();
    w.beginArray();
    w.endArray();
    w.endArray();
    // A fixed offset of 7200 s is written as `+02:00`; an invalid time and an empty optional both
    // give null.
    w.key("time").time(QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12), QTimeZone(7200)));
    w.key("none").time(QDateTime());
    w.key("maybe").optional(std::optional<quint64>());
    // `key` returns the writer, so the value can follow on the same line.
    w.key("text").value("plain");
    w.endObject();
    const QByteArray json = w.finish();
    EXPECT_EQ(json, "{\"list\":[1,18446744073709551615,-2.5,0.333,null,true,null,{},[]],"
                    "\"time\":\"2007-05-09T10:11:12+02:00\",\"none\":null,\"maybe\":null,\"text\":\"plain\"}");
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}
