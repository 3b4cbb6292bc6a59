#include "common/widgets/QtPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {
// What a modal message box showed, read while it is open; it is then answered.
struct SeenBox {
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    QString labelText;
};

void answerNextBox(SeenBox &seen, QMessageBox::StandardButton answer)
{
    QTimer::singleShot(0, [&seen, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.seen = true;
        seen.format = box->textFormat();
        if (auto *label = box->findChild<QLabel *>("qt_msgbox_label"))
            seen.labelText = label->text();
        box->done(answer);
    });
}
} // namespace

// Names the operator typed (a group called "B" or "Center") reach the boxes inside
// "<...>"; they must be shown as typed, never taken for markup.
TEST(QtPrompter, MessageAndQuestionTextsAreShownAsPlainText)
{
    QtPrompter prompter;
    const QString question = "Group <Center> delete ?";

    SeenBox asked;
    answerNextBox(asked, QMessageBox::Yes);
    EXPECT_TRUE(prompter.confirm(question));
    ASSERT_TRUE(asked.seen);
    EXPECT_EQ(asked.format, Qt::PlainText);
    EXPECT_EQ(asked.labelText, question);

    SeenBox told;
    answerNextBox(told, QMessageBox::Ok);
    prompter.message(Prompter::Box::Warning, "Selected device <b> delete ?\rsecond line");
    ASSERT_TRUE(told.seen);
    EXPECT_EQ(told.format, Qt::PlainText);
    EXPECT_EQ(told.labelText, "Selected device <b> delete ?\nsecond line");
}
