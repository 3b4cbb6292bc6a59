/*
 * Checks the text built from a list of exit statuses. The help block wraps long meanings under
 * their own column. The man-page section gives each status a tagged paragraph. The roff escaping
 * keeps arbitrary text from being read as a request or an escape.
 */
#include "common/ExitStatus.h"

#include <gtest/gtest.h>

TEST(ExitStatusText, HelpWrapsEachMeaningUnderItself)
{
    const ExitStatus statuses[] = {
        {0, "done"},
        {3, "a meaning long enough to need a second line when it is laid out at seventy-eight columns wide"},
    };
    // The wrapped line starts five spaces in, under the first letter of the meaning, because "  3
    // " is two spaces, the code and two more spaces.
    EXPECT_EQ(ExitStatusText::help(statuses).toStdString(),
              "Exit status:\n"
              "  0  done\n"
              "  3  a meaning long enough to need a second line when it is laid out at\n"
              "     seventy-eight columns wide\n");
}

TEST(ExitStatusText, TheManSectionListsEachStatusAsATaggedParagraph)
{
    const ExitStatus statuses[] = {{0, "done"}, {2, "bad arguments"}};
    EXPECT_EQ(ExitStatusText::manSection(statuses).toStdString(),
              ".SH EXIT STATUS\n.TP\n.B 0\ndone\n.TP\n.B 2\nbad arguments\n");
}

TEST(ExitStatusText, RoffGetsTextItCannotTakeForRequestsOrEscapes)
{
    struct Case {
        const char *text;
        const char *roff;
    };
    const Case cases[] = {
        {"plain words", "plain words"},
        {"(headless) --root DIR", "(headless) \\-\\-root DIR"},           // hyphens as minus signs, as options are
        {"C:\\Program Files", "C:\\eProgram Files"},                       // a backslash stays a backslash
        {".lock held", "\\&.lock held"},                                   // a leading '.' would be a request
        {"'quoted' first", "\\&'quoted' first"},                           // so would a leading '\''
        {"not .at the start", "not .at the start"},
    };
    // Each case streams its original text into the failure message, so a mismatch names its input.
    for (const Case &c : cases)
        EXPECT_EQ(ExitStatusText::roffEscaped(QString::fromUtf8(c.text)).toStdString(), c.roff) << c.text;
}
