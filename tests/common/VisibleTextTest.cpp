#include "common/TextCodec.h"
#include "common/VisibleText.h"

#include <gtest/gtest.h>

// Every mark that shows nothing but turns or shifts the text around it: in a log it
// is escaped, in a window it is written out, so "Boiler<RLO>exe.txt" cannot pass for
// "Boilertxt.exe" and a label cannot read backwards.
struct MarkCase {
    const char *name;
    char16_t mark;
};

class HiddenMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(HiddenMarks, AreWrittenOutInWindowsAndEscapedInLogs)
{
    const MarkCase c = GetParam();
    const QString hex = QStringLiteral("%1").arg(uint(c.mark), 4, 16, QLatin1Char('0')).toUpper();
    const QString text = QStringLiteral("Boiler") + QChar(c.mark) + QStringLiteral("gpj.exe");
    EXPECT_TRUE(VisibleText::isHiddenMark(c.mark));
    EXPECT_EQ(VisibleText::show(text).toStdString(), ("Boiler<U+" + hex + ">gpj.exe").toStdString());
    EXPECT_EQ(TextCodec::escapeLogLine(text).toStdString(), ("Boiler\\u" + hex + "gpj.exe").toStdString());
    EXPECT_EQ(TextCodec::escapeForLog(text.toUtf8()).toStdString(), ("Boiler\\u" + hex + "gpj.exe").toStdString());
    // An INI value keeps it: only what would break its line is escaped there.
    EXPECT_EQ(TextCodec::escapeControlCharacters(text), text);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, HiddenMarks,
    ::testing::Values(MarkCase{"ArabicLetterMark", 0x061C}, MarkCase{"LeftToRightMark", 0x200E},
                      MarkCase{"RightToLeftMark", 0x200F}, MarkCase{"LeftToRightEmbedding", 0x202A},
                      MarkCase{"RightToLeftEmbedding", 0x202B}, MarkCase{"PopDirectionalFormatting", 0x202C},
                      MarkCase{"LeftToRightOverride", 0x202D}, MarkCase{"RightToLeftOverride", 0x202E},
                      MarkCase{"LeftToRightIsolate", 0x2066}, MarkCase{"RightToLeftIsolate", 0x2067},
                      MarkCase{"FirstStrongIsolate", 0x2068}, MarkCase{"PopDirectionalIsolate", 0x2069},
                      MarkCase{"ByteOrderMark", 0xFEFF}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VisibleText, OtherTextIsShownAsItIs)
{
    for (const QString &text : {QString(), QStringLiteral("Boiler-3<0011223344AA>"), QString::fromUtf8("보일러 창고"),
                                QString::fromUtf8("מכונה 3"), QString::fromUtf8("مضخة"), QString::fromUtf8("\xF0\x9F\x94\xA5 hot"),
                                QString::fromUtf8("\xE2\x80\x8B zero width space")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(VisibleText::show(text), text);
        EXPECT_EQ(TextCodec::escapeLogLine(text), text);
    }
    EXPECT_EQ(VisibleText::show(QChar(0xFEFF) + QString::fromUtf8("\xE2\x80\xAE" "ab\xE2\x80\xAC")).toStdString(),
              "<U+FEFF><U+202E>ab<U+202C>");
}
