#include "monitor/app/windows/GuiEntry.h"

#include "monitor/app/windows/TunitPasswordfrm.h"
#include "monitor/organisation/windows/TCorvanelMainFrm.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Plays the operator of the whole windowed monitor: logs in with the empty password of a
// new root folder, answers every message box (keeping its text), and once the main window
// shows, lets `beforeClose` change the files under it and closes the window.
class WindowedRun {
public:
    std::function<void()> beforeClose = [] {};
    QStringList boxes;

    int run(const QString &root)
    {
        QTimer operatorTimer;
        operatorTimer.setInterval(10);
        QObject::connect(&operatorTimer, &QTimer::timeout, [this] { step(); });
        operatorTimer.start();
        return runWithWindows(*qApp, root);
    }

private:
    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *login = qobject_cast<TunitPasswordfrm *>(modal)) {
            QTest::mouseClick(login->btnLogin, Qt::LeftButton);
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << box->text();
            box->done(QMessageBox::Ok);
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TCorvanelMainFrm *>(w);
            if (window && window->isVisible() && !m_closed) {
                m_closed = true;
                beforeClose();
                // Queued: a box the close opens runs its own loop, in which this timer
                // must fire again to answer it.
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
                return;
            }
        }
        // Closing the last window ends the loop; a window another test left open would not.
        if (m_closed && !modal)
            QCoreApplication::exit(0);
    }
    bool m_closed = false;
};

// A new root folder whose monitor listens on a free port. Should another program take
// it before the window's server binds it, the "Network check please." box fails the run.
void writeSettings(const TempDir &root)
{
    root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(e2e::candidateMonitorPort()) + "\r\n");
}

} // namespace

TEST(GuiEntry, ClosingTheWindowWithAFileThatCannotBeSavedEndsWithStatus3)
{
    TempDir root;
    writeSettings(root);
    WindowedRun runAs;
    // A folder where the tree file goes: the new file cannot be renamed over it, even by root.
    runAs.beforeClose = [&] {
        QFile::remove(root.file("Cfg/TreeList.txt"));
        root.write("Cfg/TreeList.txt/in-the-way", "x");
    };
    EXPECT_EQ(runAs.run(root.path()), 3);
    ASSERT_EQ(runAs.boxes.size(), 1) << runAs.boxes.join('\n').toStdString();
    EXPECT_TRUE(runAs.boxes[0].startsWith("TreeList.txt could not be saved:")) << runAs.boxes[0].toStdString();
}

TEST(GuiEntry, ClosingTheWindowWithEveryFileSavedEndsWithStatus0)
{
    TempDir root;
    writeSettings(root);
    WindowedRun runAs;
    EXPECT_EQ(runAs.run(root.path()), 0);
    EXPECT_TRUE(runAs.boxes.isEmpty()) << runAs.boxes.join('\n').toStdString();
    EXPECT_TRUE(root.exists("Cfg/TreeList.txt"));
}
