/*
 * Checks the metrics exposition layer. Exposition::negotiate picks the 0.0.4 text format or
 * OpenMetrics 1.0.0 from an Accept header, and contentType gives the matching header value.
 * ExpositionWriter escapes label values and renders metric families. The writer tests call
 * family() and then that family's samples, then compare the whole finish() output. This fixes the
 * naming for each format: the text format adds _total to counter metadata and writes info as
 * gauge, while OpenMetrics keeps the base name in metadata, adds UNIT and ends with # EOF.
 */
#include "monitor/ops/ExpositionFormat.h"
#include "monitor/ops/ExpositionWriter.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

TEST(ExpositionFormat, TheAcceptHeaderChoosesTheFormat)
{
    using F = ExpositionFormat;
    struct Case {
        const char *accept;
        F expected;
    };
    // Anything empty, unparsable or not naming OpenMetrics 1.0.0 with a positive q falls back to
    // Text004. Type and parameter names match case-insensitively, and a quoted version counts. The
    // higher q wins: text/plain;q=1 beats openmetrics;q=0.5, but text/plain;q=0.2 loses to it.
    // Both q=0 and the unreadable q=banana leave OpenMetrics unchosen.
    const Case cases[] = {
        {"", F::Text004},
        {"*/*", F::Text004},
        {"text/plain", F::Text004},
        {"text/plain;version=0.0.4", F::Text004},
        {"application/openmetrics-text", F::OpenMetrics100},
        {"application/openmetrics-text; version=1.0.0", F::OpenMetrics100},
        {"Application/OpenMetrics-Text; Version=\"1.0.0\"", F::OpenMetrics100},
        // What a Prometheus server sends.
        {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,"
         "text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
         F::OpenMetrics100},
        {"application/openmetrics-text;version=0.0.1", F::Text004}, // a version this page is not
        {"text/plain;q=1, application/openmetrics-text;q=0.5", F::Text004},
        {"text/plain;q=0.2, application/openmetrics-text;q=0.5", F::OpenMetrics100},
        {"application/openmetrics-text;q=0", F::Text004},
        {"application/openmetrics-text;q=banana", F::Text004},
        {"application/json", F::Text004},
        {";;;,,,=", F::Text004},
    };
    // The header is streamed into the failure message so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(Exposition::negotiate(c.accept), c.expected) << c.accept;
    EXPECT_EQ(Exposition::contentType(F::Text004), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(Exposition::contentType(F::OpenMetrics100), "application/openmetrics-text; version=1.0.0; charset=utf-8");
}

TEST(ExpositionWriter, LabelValuesAreEscapedAndAlwaysValidUtf8)
{
    struct Case {
        const char *name;
        QString value;
        QByteArray written;
    };
    // A lone high surrogate is not valid UTF-16 on its own, so it is built from a QChar array
    // rather than a literal.
    const QChar lone[] = {QChar(0xD800)};
    // Only the double quote, backslash and line feed are escaped; a carriage return passes
    // through. A value shaped to close the label set and start a new line stays inside its quotes
    // because its quote and newline are escaped. Bytes replaced when decoded, and the lone
    // surrogate, come out as the three-byte UTF-8 replacement character.
    const Case cases[] = {
        {"plain", "Boiler-3", "Boiler-3"},
        {"double quote", "Boiler \"3\"", "Boiler \\\"3\\\""},
        {"backslash", "C:\\plant\\", "C:\\\\plant\\\\"},
        {"line feed", "one\ntwo", "one\\ntwo"},
        {"carriage return stays", "one\rtwo", "one\rtwo"},
        {"a label that looks like the end", "x\"} 1\nevil{", "x\\\"} 1\\nevil{"},
        {"Korean", QString::fromUtf8("보일러"), "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC"},
        {"emoji (a surrogate pair)", QString::fromUtf8("\xF0\x9F\x94\xA5"), "\xF0\x9F\x94\xA5"},
        {"bytes that were not UTF-8, as decoded", QString::fromUtf8("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"half a surrogate pair", QString(lone, 1) + "x", "\xEF\xBF\xBDx"},
        {"empty", "", ""},
    };
    // Besides the exact bytes, every output must decode as UTF-8 without error and hold no raw
    // newline, so no value can split a sample line.
    for (const Case &c : cases) {
        QByteArray out;
        ExpositionWriter::appendEscaped(out, c.value);
        EXPECT_EQ(out, c.written) << c.name;
        // The decoded text is discarded; only the decoder's error flag is checked.
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)decoder.decode(out);
        EXPECT_FALSE(decoder.hasError()) << c.name;
        EXPECT_FALSE(out.contains('\n')) << c.name;
    }
    // labels joins name="value" pairs with commas inside braces, in the order given; an empty list
    // yields an empty string, so the sample has no braces.
    EXPECT_EQ(ExpositionWriter::labels({{"mac", u"0011223344AA"}, {"port", u"03"}}), "{mac=\"0011223344AA\",port=\"03\"}");
    EXPECT_EQ(ExpositionWriter::labels({}), "");
}

TEST(ExpositionWriter, WritesFamiliesInTheTextFormat)
{
    // In the text format a counter's HELP, TYPE and sample all carry _total, and an info family
    // becomes a gauge named with _info. Help text escapes the backslash and the newline, and no
    // UNIT line is written.
    ExpositionWriter w(ExpositionFormat::Text004);
    w.family("demo_bytes", ExpositionWriter::Type::Counter, "Bytes.\nWith a \\ in it.", "bytes");
    // The largest quint64, 18446744073709551615, must be written in full, not rounded through a
    // double.
    w.sample(ExpositionWriter::labels({{"port", u"01"}}), quint64(18446744073709551615ull));
    w.family("demo", ExpositionWriter::Type::Info, "Info.");
    w.sample(ExpositionWriter::labels({{"version", u"1"}}), quint64(1));
    w.family("demo_seconds", ExpositionWriter::Type::Gauge, "Time.", "seconds");
    // Both samples fall under the one HELP/TYPE pair, and the doubles come out in shortest form:
    // 1700000000.125 and 0.1.
    w.sample({}, 1700000000.125);
    w.sample({}, 0.1);
    EXPECT_EQ(w.finish(),
              "# HELP demo_bytes_total Bytes.\\nWith a \\\\ in it.\n"
              "# TYPE demo_bytes_total counter\n"
              "demo_bytes_total{port=\"01\"} 18446744073709551615\n"
              "# HELP demo_info Info.\n"
              "# TYPE demo_info gauge\n"
              "demo_info{version=\"1\"} 1\n"
              "# HELP demo_seconds Time.\n"
              "# TYPE demo_seconds gauge\n"
              "demo_seconds 1700000000.125\n"
              "demo_seconds 0.1\n");
}

TEST(ExpositionWriter, WritesFamiliesInOpenMetrics)
{
    // In OpenMetrics the counter's metadata uses demo_bytes with a UNIT line, and only the sample
    // has _total. Info keeps its own type under the name demo with the sample demo_info. A gauge
    // given no unit gets no UNIT line, and the output ends with # EOF.
    ExpositionWriter w(ExpositionFormat::OpenMetrics100);
    w.family("demo_bytes", ExpositionWriter::Type::Counter, "Bytes.", "bytes");
    w.sample(ExpositionWriter::labels({{"port", u"01"}}), quint64(5));
    w.family("demo", ExpositionWriter::Type::Info, "Info.");
    w.sample(ExpositionWriter::labels({{"version", u"1"}}), quint64(1));
    w.family("demo_up", ExpositionWriter::Type::Gauge, "Up.");
    w.sample({}, quint64(0));
    EXPECT_EQ(w.finish(),
              "# HELP demo_bytes Bytes.\n"
              "# TYPE demo_bytes counter\n"
              "# UNIT demo_bytes bytes\n"
              "demo_bytes_total{port=\"01\"} 5\n"
              "# HELP demo Info.\n"
              "# TYPE demo info\n"
              "demo_info{version=\"1\"} 1\n"
              "# HELP demo_up Up.\n"
              "# TYPE demo_up gauge\n"
              "demo_up 0\n"
              "# EOF\n");
}
