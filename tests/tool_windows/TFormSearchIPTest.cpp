/*
 * Tests the IP search dialog, with a scripted prompter that records message boxes instead of
 * showing them. The tests cover the layout, the check Search runs on a single address or a range,
 * Enter handling in the edit box, how leading zeros are handed on, and Cancel during a modal run.
 * Each test builds its own prompter and dialog. It shows the dialog where keys or the result
 * matter, then reads result(), address() and the prompter's recorded messages.
 */
#include "tool/windows/TFormSearchIP.h"

#include "common/fakes/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Reads only fixed properties, so the dialog is never shown.
TEST(TFormSearchIP, Layout)
{
    ScriptedPrompter prompter;
    TFormSearchIP dialog(prompter);
    EXPECT_EQ(dialog.windowTitle(), "Search by IP");
    EXPECT_EQ(dialog.size(), QSize(429, 180));
    EXPECT_EQ(dialog.FlatSpeedButton1->text(), "Search");
    EXPECT_EQ(dialog.FlatSpeedButton2->text(), "Cancel");
}

// One address is checked as before; a range (for a sweep) is accepted as typed or
// refused with the reason on the box's second line.
TEST(TFormSearchIP, SearchChecksTheAddressOrTheRange)
{
    struct Case {
        const char *text;
        bool accepted;
        const char *message; // the box's text starts with it; nullptr: no box
    };
    // Each row gives the typed text, whether Search accepts it, and how the single box must begin;
    // for example "/16" passes while "/15" is refused with the count the dialog reports.
    const Case cases[] = {
        {"", false, nullptr},
        {"127.0.0.2", true, nullptr},
        {"0.0.0.0", true, nullptr},
        {"127.0.0.256", false, "IP is not valid."},
        {"127.0.0", false, "IP is not valid."},
        {"127.0.0.1.1", false, "IP is not valid."},
        {"127.0.0.x", false, "IP is not valid."},
        {"10.1.0.0/22", true, nullptr},
        {"10.1.0.10-10.1.0.80", true, nullptr},
        {"10.1.0.10-80", true, nullptr},
        {"10.1.0.0/16", true, nullptr},
        {"10.0.0.0/15", false, "IP is not valid.\rThe range holds 131070 addresses; at most 65536 (a /16)"},
        {"10.1.0.9-3", false, "IP is not valid.\r'10.1.0.9-3': the last address comes before the first"},
        {"10.1.0.0/33", false, "IP is not valid.\r'10.1.0.0/33' is not an address range"},
        {"224.0.0.1-10", false, "IP is not valid.\rThe range holds no address a device can have."},
    };
    // A fresh prompter and dialog per case, so a box from one case never counts for the next.
    for (const auto &c : cases) {
        ScriptedPrompter prompter;
        TFormSearchIP dialog(prompter);
        dialog.show();
        dialog.FlatEdit1->setText(c.text);
        dialog.FlatSpeedButton1Click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (!c.message) {
            EXPECT_TRUE(prompter.messages().isEmpty()) << c.text;
            continue;
        }
        // Exactly one box per refusal; startsWith because a range's reason follows on a second
        // line after the carriage return.
        ASSERT_EQ(prompter.messages().size(), 1) << c.text;
        EXPECT_TRUE(prompter.messages()[0].startsWith(c.message)) << prompter.messages()[0].toStdString();
        // A single address keeps its one-line box.
        if (!TFormSearchIP::isRange(c.text)) {
            EXPECT_EQ(prompter.messages()[0], c.message);
        }
    }
    // isRange is static and needs no dialog.
    EXPECT_TRUE(TFormSearchIP::isRange("10.1.0.0/22"));
    EXPECT_FALSE(TFormSearchIP::isRange("10.1.0.7"));
}

TEST(TFormSearchIP, EnterReleasedInTheEditBoxSearches)
{
    ScriptedPrompter prompter;
    TFormSearchIP dialog(prompter);
    dialog.show();
    // keyClicks types through the widget as key events, unlike setText in the other tests.
    QTest::keyClicks(dialog.FlatEdit1, "127.0.0.9");
    QTest::keyClick(dialog.FlatEdit1, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.address(), "127.0.0.9");
}

TEST(TFormSearchIP, TheEnterThatClosedTheMessageBoxDoesNotReopenIt)
{
    ScriptedPrompter prompter;
    TFormSearchIP dialog(prompter);
    dialog.show();
    QTest::keyClicks(dialog.FlatEdit1, "127.0.0.300");
    QTest::keyClick(dialog.FlatEdit1, Qt::Key_Return);
    EXPECT_EQ(prompter.messages(), QStringList{"IP is not valid."});
    // The operator closes the box with Enter: the press went to the box, and only
    // its release reaches the edit box once the focus is back there.
    QTest::keyRelease(dialog.FlatEdit1, Qt::Key_Return);
    // The keypad Enter release is ignored as well as Return's.
    QTest::keyRelease(dialog.FlatEdit1, Qt::Key_Enter);
    EXPECT_EQ(prompter.messages(), QStringList{"IP is not valid."});
    EXPECT_TRUE(dialog.isVisible());
    // A whole new Enter still searches.
    QTest::keyClick(dialog.FlatEdit1, Qt::Key_Return);
    // A second box proves a full press and release searches again after the ignored releases.
    EXPECT_EQ(prompter.messages().size(), 2);
}

TEST(TFormSearchIP, AnAddressWithLeadingZerosIsHandedOnInPlainForm)
{
    ScriptedPrompter prompter;
    TFormSearchIP dialog(prompter);
    dialog.show();
    // Every octet is padded with zeros; "077" must come out as decimal 77.
    dialog.FlatEdit1->setText("010.000.000.077");
    dialog.FlatSpeedButton1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.address(), "10.0.0.77");
}

TEST(TFormSearchIP, ModalRunAndCancel)
{
    ScriptedPrompter prompter;
    TFormSearchIP dialog(prompter);
    // With a zero delay this runs only once exec() has started its event loop, so Cancel is
    // clicked from inside the modal run; clicked earlier, exec() would never return.
    QTimer::singleShot(0, &dialog, [&] { dialog.FlatSpeedButton2->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}
