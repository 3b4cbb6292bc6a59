/*
 * Tests the login dialog TunitPasswordfrm, built with an expected password and a prompter that
 * records boxes instead of showing them. A wrong entry warns and empties the field, the third
 * wrong one rejects and hides the dialog with a different warning, and a match accepts. attempts()
 * counts each check, and Close rejects without one. Key handling, size and look, and the manuals'
 * naming of the login button are checked as well.
 */
#include "monitor/app/windows/TunitPasswordfrm.h"

#include "common/fakes/ScriptedPrompter.h"
#include "tests/monitor_windows/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
class LoginTest : public ::testing::Test {
protected:
    // Sets the field, then clicks Login with the mouse, so each call is one checked attempt.
    void tryPassword(TunitPasswordfrm &dialog, const QString &text)
    {
        dialog.edtPassword->setText(text);
        QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);
    }
    ScriptedPrompter prompter;
};
} // namespace

TEST_F(LoginTest, TwoWrongThenRightOpens)
{
    TunitPasswordfrm dialog("Secret", prompter);
    // The check is case-sensitive: "secret" fails against "Secret".
    tryPassword(dialog, "secret");
    EXPECT_TRUE(dialog.edtPassword->text().isEmpty()) << "the field is emptied after a wrong password";
    tryPassword(dialog, "wrong");
    tryPassword(dialog, "Secret");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Password invalid", "Password invalid"}));
    // The accepted try counts too: two wrong and one right make 3.
    EXPECT_EQ(dialog.attempts(), 3);
}

TEST_F(LoginTest, ThreeWrongEndWithPasswordError)
{
    TunitPasswordfrm dialog("Secret", prompter);
    dialog.show();
    for (const char *text : {"a", "b", "c"})
        tryPassword(dialog, text);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    // The third warning is "Password error." instead of "Password invalid", and the dialog is
    // hidden after it.
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Password invalid", "Password invalid", "Password error."}));
}

TEST_F(LoginTest, EmptyExpectedPasswordAcceptsOnlyEmptyEntry)
{
    TunitPasswordfrm dialog(QString(), prompter);
    // A space is not trimmed, so it is a wrong entry when the expected password is null.
    tryPassword(dialog, " ");
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Password invalid"}));
    tryPassword(dialog, "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginTest, CloseRejectsWithoutMessage)
{
    TunitPasswordfrm dialog("x", prompter);
    dialog.show();
    QTest::mouseClick(dialog.btnClose, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(prompter.shown.isEmpty());
    // Closing counts no attempt.
    EXPECT_EQ(dialog.attempts(), 0);
}

TEST_F(LoginTest, EnterInPasswordFieldChecksElsewhereMovesFocus)
{
    TunitPasswordfrm dialog("pw", prompter);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // Enter on the Login button moves on and checks nothing.
    dialog.btnLogin->setFocus();
    QTest::keyClick(dialog.btnLogin, Qt::Key_Return);
    EXPECT_EQ(dialog.attempts(), 0);
    // Focus moves on to Close.
    EXPECT_TRUE(dialog.btnClose->hasFocus());
    EXPECT_TRUE(dialog.isVisible()) << "Enter on a button must not close the dialog";

    dialog.edtPassword->setFocus();
    QTest::keyClicks(dialog.edtPassword, "pw");
    // Enter in the password field checks the typed text, here the right one, and accepts.
    QTest::keyClick(dialog.edtPassword, Qt::Key_Return);
    EXPECT_EQ(dialog.attempts(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginTest, LooksLikeALoginDialog)
{
    TunitPasswordfrm dialog("pw", prompter);
    // Fixed size 427 by 258, frameless and with password echo; the screenshot is taken with three
    // characters typed.
    EXPECT_EQ(dialog.size(), QSize(427, 258));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.edtPassword->echoMode(), QLineEdit::Password);
    dialog.show();
    QTest::keyClicks(dialog.edtPassword, "abc");
    EXPECT_TRUE(saveScreenshot(dialog, "login.png"));
}

// The manuals tell a new operator which button logs in; it must be the one the dialog
// shows (they said "OK", which the dialog does not have).
TEST_F(LoginTest, TheManualsNameTheLoginButtonByItsCaption)
{
    TunitPasswordfrm dialog(QString(), prompter);
    const QString caption = dialog.btnLogin->text();
    for (const char *manual : {"manual-en.md", "manual-ko.md"}) {
        QFile file(QStringLiteral(TEST_SOURCE_DIR "/docs/manual/") + manual);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << manual;
        const QString text = QString::fromUtf8(file.readAll());
        // The login section runs from the "### 2.1 " heading up to "### 2.2 ", and both must
        // appear in that order.
        const qsizetype start = text.indexOf("### 2.1 ");
        const qsizetype end = text.indexOf("### 2.2 ", start);
        ASSERT_TRUE(start >= 0 && end > start) << manual << ": the login section";
        const QString login = text.mid(start, end - start);
        EXPECT_TRUE(login.contains(caption)) << manual << " does not name the \"" << caption.toStdString() << "\" button";
        // The \b boundaries match OK as a whole word only, so a word such as "BOOK" does not
        // count.
        EXPECT_FALSE(login.contains(QRegularExpression("\\bOK\\b"))) << manual << ": the dialog has no OK button";
    }
}
