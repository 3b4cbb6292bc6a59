#include "monitor/alarms/CommandWords.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *name;
    const char *text;
    QStringList words;
};

class CommandWordsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandWordsSplit, GivesTheWordsAsWritten)
{
    const SplitCase &c = GetParam();
    QString error;
    const std::optional<QStringList> words = CommandWords::split(QString::fromUtf8(c.text), &error);
    ASSERT_TRUE(words.has_value()) << error.toStdString();
    EXPECT_EQ(*words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandWordsSplit,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyBlanks", " \t ", {}},
        SplitCase{"ProgramAlone", "/usr/local/bin/page", {"/usr/local/bin/page"}},
        SplitCase{"BlanksBetweenAndAround", "  page\t --to  oncall ", {"page", "--to", "oncall"}},
        SplitCase{"SingleQuotesKeepEverything", R"(notify 'a "b" \n $HOME')", {"notify", R"(a "b" \n $HOME)"}},
        SplitCase{"DoubleQuotesKeepBlanks", R"("/opt/my tools/page" "on call")", {"/opt/my tools/page", "on call"}},
        SplitCase{"DoubleQuotesEscapeQuoteAndBackslash", R"("say \"hi\" \\ \n")", {R"(say "hi" \ \n)"}},
        SplitCase{"BackslashOutsideQuotes", R"(a\ b c\"d \\)", {"a b", "c\"d", "\\"}},
        SplitCase{"PartsJoinIntoOneWord", R"(--name='x y'"z"w)", {"--name=x yzw"}},
        SplitCase{"EmptyQuotesAreEmptyWords", R"(run '' "")", {"run", "", ""}},
        SplitCase{"ShellCharactersArePlain", "echo $(id) `id` ~ * ; | & > <", {"echo", "$(id)", "`id`", "~", "*", ";", "|", "&", ">", "<"}},
        SplitCase{"NonAscii", "알림 --site Kiln-창고", {"알림", "--site", "Kiln-창고"}}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(CommandWords, RefusesUnfinishedQuotesAndATrailingBackslash)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"page 'on call", "a single quote without its end"},
        {R"(page "on call)", "a double quote without its end"},
        {R"(page "on call\")", "a double quote without its end"},
        {R"(page on\)", "a backslash at the end"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(CommandWords::split(QString::fromUtf8(c.text), &error).has_value()) << c.text;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
    }
}

} // namespace
