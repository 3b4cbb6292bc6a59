/*
 * Drives the main window without its server or the network, to check its layout, its saved size,
 * closing all windows, help, the external tool, the tree popup, double clicks and the warnings
 * shown when a file cannot be saved. Each test calls makeWindow, which builds a fresh Engine on
 * the scratch folder, starts the window and points its tool server name, tool folder and data
 * folder into that folder, so nothing outside it is found or launched. FakeChild is an MDI child
 * whose close request either closes its frame or is refused, which lets the close-all tests count
 * the requests. The fakes record sounds, launches and prompts, and answers queued on
 * ScriptedPrompter decide each confirmation and input.
 */
#include "monitor/organisation/windows/TCorvanelMainFrm.h"

#include "common/IniFile.h"
#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "common/fakes/FakeClock.h"
#include "monitor/core/Engine.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/core/WindowLinks.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/monitor_windows/Screenshot.h"
#include "monitor/organisation/windows/TreeImageList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLocalServer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QUuid>
#include <QScrollBar>
#include <QTest>

#include "common/ToolServerName.h"

#include <unistd.h>

namespace {
// An MDI child that closes itself on the close request, or refuses to.
class FakeChild : public QWidget, public ClosableLink {
public:
    // A window that stays: it is asked to close and does not (closing a window cannot
    // throw; it can only be refused).
    explicit FakeChild(bool stays = false) : m_stays(stays) {}
    // Each request is counted on the child and, when requestCount is set, in an int outside it,
    // which survives when closing the frame deletes the child.
    void closeRequest() override
    {
        ++requests;
        if (requestCount)
            ++*requestCount;
        if (m_stays)
            return;
        // The frame is closed rather than the child, and the frame is deleted on close, which
        // takes the child with it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
    }
    int requests = 0;
    // Null unless a test needs a count that outlives the child.
    int *requestCount = nullptr;

private:
    bool m_stays;
};

class MainWindowTest : public ::testing::Test {
protected:
    // A null config leaves the folder without a Config.ini, so the window starts from its
    // defaults.
    std::unique_ptr<TCorvanelMainFrm> makeWindow(const QByteArray &config = {})
    {
        if (!config.isNull())
            dir.write("Cfg/Config.ini", config);
        engine = std::make_unique<Engine>(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
        auto window = std::make_unique<TCorvanelMainFrm>(*engine, launcher, sound);
        window->startUp();
        // The server is not opened here: no test spins the event loop long enough
        // for StartTimer, and none needs the network.
        engine->cancelServerOpen();
        settings = &engine->settings();
        // The name the window chose is kept before it is replaced, for the test of that name.
        defaultToolServerName = window->toolServerName;
        // A name unique to this run, so the tool button never reaches a tool that is really
        // running or another test's server.
        window->toolServerName = "corvanel-test-" + QUuid::createUuid().toString(QUuid::Id128);
        window->toolFolder = dir.file("bin");
        // Never the manuals the build installed beside the test programs.
        window->dataFolder = dir.file("share");
        return window;
    }
    // The frame is deleted when it closes, so a child that agrees to close is gone after deferred
    // deletes run.
    FakeChild *addChild(TCorvanelMainFrm &window, bool stays = false)
    {
        auto *child = new FakeChild(stays);
        QMdiSubWindow *sub = window.MdiArea->addSubWindow(child);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        return child;
    }

    TempDir dir;
    FakeClock clock;
    std::unique_ptr<Engine> engine;
    const SettingsStore *settings = nullptr;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    QString defaultToolServerName;
    RecordingSoundPlayer sound;
};
} // namespace

TEST_F(MainWindowTest, CaptionMenusAndToolBar)
{
    auto window = makeWindow();
    EXPECT_EQ(window->windowTitle(), "Corvanel v2.3");
    QStringList menus;
    for (QAction *a : window->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Tool", "&View", "&About"}));
    EXPECT_EQ(window->actCloseAll->text(), "Close all windows");
    // The panel, splitter, strip, header and status panel sizes are fixed numbers.
    EXPECT_EQ(window->Panel1->height(), 41);
    EXPECT_EQ(window->Splitter1->handleWidth(), 7);
    EXPECT_EQ(window->BottomStrip->height(), 15);
    EXPECT_EQ(window->TreeHeader->height(), 22);
    EXPECT_EQ(window->StatusPanels[0]->width(), 120);
    EXPECT_EQ(window->StatusPanels[1]->width(), 120);
}

// At each width the close-all button ends 8 px short of the panel's right edge, tile and cascade
// stay 118 and 174 px from it (1153 - 1035 and 1153 - 979), and the tool button stays at x 11.
TEST_F(MainWindowTest, RightHandButtonsKeepTheirDistanceToTheEdge)
{
    auto window = makeWindow();
    for (int width : {1024, 1400}) {
        window->resize(width, 800);
        window->show();
        const int panel = window->Panel1->width();
        EXPECT_EQ(window->sSpeedButton4->geometry().right() + 1, panel - 8) << width;
        EXPECT_EQ(window->btnTile->x(), panel - (1153 - 1035)) << width;
        EXPECT_EQ(window->btnCascade->x(), panel - (1153 - 979)) << width;
        EXPECT_EQ(window->btnTolvenic->x(), 11) << width;
    }
}

TEST_F(MainWindowTest, WindowSizeHasLowerBoundsAndIsWrittenBackAtClose)
{
    struct Case {
        const char *name;
        QByteArray config; // null: no Config.ini at all
        int width, height, tree;
    };
    // Sizes under the bounds are raised to 1024 by 768 with a 200 px tree; a width of 900 is
    // raised to 1024 but its height of 800 is kept; larger values are kept as they are.
    const Case cases[] = {
        {"no settings file", QByteArray(), 1024, 768, 200},
        {"small values", "[Config]\r\nform_width=500\r\nform_height=300\r\ntree_width=50\r\n", 1024, 768, 200},
        {"width 900", "[Config]\r\nform_width=900\r\nform_height=800\r\ntree_width=300\r\n", 1024, 800, 300},
        {"large values", "[Config]\r\nform_width=1300\r\nform_height=900\r\ntree_width=350\r\n", 1300, 900, 350},
    };
    for (const Case &c : cases) {
        // Each case runs in its own folder: it is swapped into dir for makeWindow and swapped back
        // at the end, so the case's folder is deleted when fresh goes out of scope.
        TempDir fresh;
        std::swap(dir, fresh);
        auto window = makeWindow(c.config);
        window->show();
        EXPECT_EQ(window->width(), c.width) << c.name;
        EXPECT_EQ(window->height(), c.height) << c.name;
        EXPECT_EQ(window->TreePanel->width(), c.tree) << c.name;
        window->close();
        // The file is read from disk, so the check is on what the close wrote and not on the
        // settings still in memory.
        IniFile ini(dir.file("Cfg/Config.ini"));
        ini.load();
        EXPECT_EQ(ini.read("Config", "form_width"), QString::number(c.width)) << c.name;
        EXPECT_EQ(ini.read("Config", "form_height"), QString::number(c.height)) << c.name;
        EXPECT_EQ(ini.read("Config", "tree_width"), QString::number(c.tree)) << c.name;
        std::swap(dir, fresh);
    }
}

TEST_F(MainWindowTest, OpensCentredAtItsSavedSize)
{
    auto window = makeWindow("[Config]\r\nform_width=1300\r\nform_height=900\r\ntree_width=300\r\n");
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window->size(), QSize(1300, 900));
    // The window is centred on the primary screen's available area.
    EXPECT_EQ(window->geometry().center(), screen->availableGeometry().center());
}

TEST_F(MainWindowTest, SplitterMoveIsWhatCloseWrites)
{
    auto window = makeWindow();
    window->show();
    // Setting the sizes alone is not what counts: the moved signal is emitted, and that width is
    // the one the close writes.
    window->Splitter1->setSizes({260, 700});
    emit window->Splitter1->splitterMoved(260, 1);
    window->close();
    EXPECT_EQ(settings->read("Config", "tree_width"), "260");
}

TEST_F(MainWindowTest, CloseAllWithNoWindowAsksNothing)
{
    auto window = makeWindow();
    // With no child window there is no question to ask.
    window->sSpeedButton4->click();
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(MainWindowTest, CloseAllAnsweredNoLeavesWindowsOpen)
{
    auto window = makeWindow();
    window->show();
    FakeChild *child = addChild(*window);
    // The answer no is queued, so no child gets a close request.
    prompter.confirmAnswers << false;
    window->actCloseAll->trigger();
    EXPECT_EQ(prompter.texts("confirm"), QStringList({"All device list/statistics windows close?"}));
    EXPECT_EQ(child->requests, 0);
    EXPECT_EQ(window->mdiChildCount(), 1);
}

TEST_F(MainWindowTest, CloseAllAsksEveryWindowAndClearsTheSlotsEvenWhenOneStays)
{
    auto window = makeWindow();
    window->show();
    FakeChild *first = addChild(*window);
    FakeChild *stubborn = addChild(*window, true);
    FakeChild *last = addChild(*window);
    struct Listed : DeviceListLink {
        void closeRequest() override {}
    } listed;
    // A device list slot whose window ignores the request must be cleared all the same.
    engine->openDeviceListSlot(&listed);
    prompter.confirmAnswers << true;
    window->sSpeedButton4->click();
    // Deferred deletes are run so the frames that closed are gone before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stubborn->requests, 1);
    // The one left is the child that refused to close.
    EXPECT_EQ(window->mdiChildCount(), 1) << "only the window that stayed is left";
    EXPECT_EQ(engine->deviceListSlots().count(), 0);
    (void)first;
    (void)last;
}

TEST_F(MainWindowTest, CloseAllWalksTheWindowsLeftWhenItsQuestionIsAnswered)
{
    auto window = makeWindow();
    window->show();
    // A window that closes is deleted with its frame: count its requests outside it.
    int staysRequests = 0;
    // This child closes and is deleted with its frame, so its requests are counted in
    // staysRequests.
    FakeChild *stays = addChild(*window);
    stays->requestCount = &staysRequests;
    QPointer<FakeChild> gone = addChild(*window);
    FakeChild *leaves = addChild(*window);
    // Once it is removed from the area the frame has no parent, and the unique_ptr deletes it at
    // the end, which keeps leaves readable until then.
    std::unique_ptr<QMdiSubWindow> leavesFrame(qobject_cast<QMdiSubWindow *>(leaves->parentWidget()));
    // While the question is open, one window closes on its own and is deleted, and
    // another leaves the area.
    prompter.whileShown = [&](const ScriptedPrompter::Shown &) {
        // The hook is cleared first so it runs for this one question only.
        prompter.whileShown = nullptr;
        gone->closeRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->MdiArea->removeSubWindow(leavesFrame.get());
    };
    prompter.confirmAnswers << true;
    window->sSpeedButton4Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window that closed during the question was deleted, and QPointer shows it.
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(staysRequests, 1);
    EXPECT_EQ(leaves->requests, 0) << "only the windows there when the question is answered are asked";
    // The window named stays does close on request, so no child is left.
    EXPECT_EQ(window->mdiChildCount(), 0);
}

TEST_F(MainWindowTest, CloseAllBlanksTheCaptionOfAListedWindowThatStaysOpen)
{
    // A device list window that does not close when asked: it stays on screen but
    // is no longer tracked, so it must not pass for the window of its sub group.
    struct StubbornList : QWidget, DeviceListLink {
        void closeRequest() override {}
    };
    auto window = makeWindow();
    window->show();
    auto *list = new StubbornList;
    list->setWindowTitle("Plant A/Line 1");
    QMdiSubWindow *sub = window->MdiArea->addSubWindow(list);
    sub->show();
    engine->openDeviceListSlot(list);
    prompter.confirmAnswers << true;
    window->sSpeedButton4Click();
    // The list stays on screen, yet its slot is cleared and both the frame and the list lose their
    // caption.
    EXPECT_EQ(window->mdiChildCount(), 1);
    EXPECT_EQ(engine->deviceListSlots().count(), 0);
    EXPECT_TRUE(sub->windowTitle().isEmpty());
    EXPECT_TRUE(list->windowTitle().isEmpty());
}

TEST_F(MainWindowTest, HelpOpensTheManualOfTheSystemLanguage)
{
    auto window = makeWindow();
    dir.write("Corvanel_Manual_Eng.pdf", "%PDF");
    dir.write("Corvanel_Manual_Kor.pdf", "%PDF");
    // The flag picks the English or the Korean manual; the button, the action and HelpClick all
    // end in a launch recorded as "document:" and the path.
    window->koreanSystem = false;
    window->btnHelp->click();
    window->koreanSystem = true;
    window->actHelp->trigger();
    EXPECT_EQ(launcher.launched, QStringList({"document:" + dir.file("Corvanel_Manual_Eng.pdf"),
                                              "document:" + dir.file("Corvanel_Manual_Kor.pdf")}));
    EXPECT_TRUE(prompter.shown.isEmpty());

    // When the launch fails, the warning names the file that would not open.
    launcher.fail = true;
    window->koreanSystem = false;
    window->HelpClick();
    EXPECT_EQ(prompter.texts("warning"),
              QStringList({"Manual file open error. <'" + dir.file("Corvanel_Manual_Eng.pdf") + "'>"}));
}

TEST_F(MainWindowTest, HelpFallsBackToTheInstalledManualAndPrefersTheRootFolders)
{
    auto window = makeWindow();
    // The English manual is only in the data folder, so it is taken from there; the Korean one is
    // in both, and the root folder's copy wins.
    dir.write("share/Corvanel_Manual_Eng.pdf", "%PDF");
    dir.write("share/Corvanel_Manual_Kor.pdf", "%PDF");
    dir.write("Corvanel_Manual_Kor.pdf", "%PDF");
    window->koreanSystem = false;
    window->HelpClick();
    window->koreanSystem = true;
    window->HelpClick();
    EXPECT_EQ(launcher.launched, QStringList({"document:" + dir.file("share/Corvanel_Manual_Eng.pdf"),
                                              "document:" + dir.file("Corvanel_Manual_Kor.pdf")}));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(MainWindowTest, HelpWithoutManualNamesTheFoldersItLookedIn)
{
    auto window = makeWindow();
    const QString root = engine->paths().root;
    // A folder of the test's own, never the machine's: where the package is
    // installed, /usr/share/corvanel holds the manuals.
    const QString installed = dir.file("share");
    // makeWindow pointed the data folder at the scratch folder's share, which holds no manual
    // here.
    ASSERT_EQ(window->dataFolder, installed);
    window->koreanSystem = false;
    window->HelpClick();
    window->koreanSystem = true;
    window->HelpClick();
    const QStringList warnings = prompter.texts("warning");
    ASSERT_EQ(warnings.size(), 2);
    // Parts of the message are joined with \r, and it names both folders searched.
    EXPECT_EQ(warnings[0], "Manual file not found. \r'Corvanel_Manual_Eng.pdf' manual file copy to\r'" + root
                               + "' folder.\rLooked in '" + root + "' and '" + installed + "'.");
    EXPECT_EQ(warnings[1], QString::fromUtf8("Corvanel 폴더에 매뉴얼 파일이 없습니다. 매뉴얼 파일 \r'"
                                             "Corvanel_Manual_Kor.pdf'을 루트 폴더 \r'")
                               + root + QString::fromUtf8("'에 넣어주세요.\r찾아본 폴더: '") + root
                               + "', '" + installed + "'");
    EXPECT_FALSE(warnings[0].contains("Program Files"));
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(MainWindowTest, TolvenicIsRaisedWhenRunningElseStarted)
{
    auto window = makeWindow();
    // Not running, not beside us: started by name from PATH.
    window->btnTolvenic->click();
    EXPECT_EQ(launcher.launched, QStringList({"start:tolvenic"}));

    // Beside our executable: started from there.
    dir.write("bin/tolvenic", "#!/bin/sh\n");
    // Made executable so it can be started from the tool folder.
    QFile::setPermissions(dir.file("bin/tolvenic"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window->actTolvenic->trigger();
    EXPECT_EQ(launcher.launched.value(1), "start:" + dir.file("bin/tolvenic"));

    // Running: raised, not started again.
    QLocalServer tool;
    ASSERT_TRUE(tool.listen(window->toolServerName));
    launcher.launched.clear();
    // With a server listening on the window's tool server name, the button launches nothing.
    window->TolvenicClick();
    EXPECT_TRUE(launcher.launched.isEmpty());
    // The window's connection is either accepted within a second or already pending.
    EXPECT_TRUE(tool.waitForNewConnection(1000) || tool.hasPendingConnections());
}

TEST_F(MainWindowTest, StatusPanels)
{
    auto window = makeWindow();
    // Text and widths of the status panels are set by index.
    window->setStatusText(2, "Tree Update Start.");
    window->setStatusPanelWidth(0, 100);
    window->setStatusPanelWidth(1, 70);
    EXPECT_EQ(window->statusText(2), "Tree Update Start.");
    EXPECT_EQ(window->StatusPanels[0]->width(), 100);
    EXPECT_EQ(window->StatusPanels[1]->width(), 70);
}

#include "monitor/organisation/TreeCommands.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QTreeView>

TEST_F(MainWindowTest, PopupItemsFollowTheNodeAndActOnIt)
{
    auto window = makeWindow();
    DeviceTreeModel &tree = engine->tree();
    TreeNode *plant = tree.addGroup("Plant A");
    TreeNode *line = tree.addChild(plant, "Line 1");
    tree.addChild(line, "Press 1");

    // A sub group enables showing its device list and deleting it, but not adding a sub group
    // under it.
    window->preparePopup(line);
    EXPECT_FALSE(engine->treeUpdateRunning());
    EXPECT_TRUE(window->popMenuShowDeviceList->isEnabled());
    EXPECT_TRUE(window->popMenuDeleteSubGroup->isEnabled());
    EXPECT_FALSE(window->popMenuAddSubGroup->isEnabled());
    // The Default group can be neither renamed nor deleted, while adding a group stays enabled.
    window->preparePopup(tree.findGroup("Default"));
    EXPECT_FALSE(window->popMenuRename->isEnabled());
    EXPECT_FALSE(window->popMenuDeleteGroup->isEnabled());
    EXPECT_TRUE(window->popMenuAddGroup->isEnabled());

    window->preparePopup(plant);
    // The input answer is queued before the action, which asks for the new sub group's name.
    prompter.inputAnswers << QString("Line 2");
    window->popMenuAddSubGroup->trigger();
    EXPECT_NE(tree.findChild(plant, "Line 2"), nullptr);
    // Adding the sub group starts a tree update.
    EXPECT_TRUE(engine->treeUpdateRunning());
}

TEST_F(MainWindowTest, DeviceNodesShowTheirStateIcons)
{
    auto window = makeWindow();
    DeviceTreeModel &tree = engine->tree();
    TreeNode *line = tree.addChild(tree.addGroup("Plant A"), "Line 1");
    TreeNode *up = tree.addChild(line, "Press 1", DeviceTreeModel::UpImage);
    TreeNode *failed = tree.addChild(line, "Press 2", DeviceTreeModel::FailedImage);
    const QModelIndex upIndex = window->viewIndex(up);
    const QModelIndex failedIndex = window->viewIndex(failed);
    const auto picture = [](const QModelIndex &i) {
        return qvariant_cast<QIcon>(i.data(Qt::DecorationRole)).pixmap(16).toImage();
    };
    // Both icons are compared at 16 px with pictures 4 and 5 of the tree image list.
    EXPECT_EQ(picture(upIndex), TreeImageList::pixmap(4).toImage());
    EXPECT_EQ(picture(failedIndex), TreeImageList::pixmap(5).toImage());
    // nodeAt maps the view's index back to the same node that viewIndex started from.
    EXPECT_EQ(window->nodeAt(upIndex), up);
}

TEST_F(MainWindowTest, ALabelWiderThanTheTreePanelScrollsAndShowsWholeAsTooltip)
{
    auto window = makeWindow();
    DeviceTreeModel &tree = engine->tree();
    TreeNode *def = tree.findChild(tree.findGroup("Default"), "Default");
    tree.setExpanded(tree.findGroup("Default"), true);
    tree.setExpanded(def, true);
    const QString shortLabel = "Oven";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QScrollBar *bar = window->sTreeView1->horizontalScrollBar();
    tree.addChild(def, shortLabel, DeviceTreeModel::UpImage);
    QCoreApplication::processEvents();
    // Events are processed first so the scroll range reflects the new label.
    EXPECT_EQ(bar->maximum(), 0) << "labels that fit need no scroll bar";

    const QString label = "Boiler house north, second floor, pressure line 3<0011223344AB>";
    TreeNode *wide = tree.addChild(def, label, DeviceTreeModel::UpImage);
    window->sTreeView1->expandAll();
    QCoreApplication::processEvents();
    // The panel keeps its minimum width instead of growing to fit the label, so the label scrolls.
    EXPECT_EQ(window->TreePanel->width(), TCorvanelMainFrm::minimumTreeWidth);
    EXPECT_GT(bar->maximum(), 0) << "the label is wider than the panel";
    EXPECT_TRUE(bar->isVisible());
    const QModelIndex index = window->viewIndex(wide);
    // The tooltip holds the whole label, and a group's tooltip is its own text.
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), label);
    EXPECT_EQ(window->viewIndex(tree.findGroup("Default")).data(Qt::ToolTipRole).toString(), "Default");

    bar->setValue(bar->maximum());
    EXPECT_TRUE(saveScreenshot(*window, "tree-wide-label.png"));
}

TEST_F(MainWindowTest, TheTolvenicButtonLooksForTheToolOfThisUserAndDisplay)
{
    auto window = makeWindow();
    EXPECT_EQ(defaultToolServerName, ToolServerName::current());
    EXPECT_NE(defaultToolServerName, "TFormDetect") << "a name shared by every user and display";
    // The default name carries this user's id after the prefix.
    EXPECT_TRUE(defaultToolServerName.startsWith(QStringLiteral("TFormDetect-%1-").arg(::getuid())));
}

TEST_F(MainWindowTest, ScreenshotWithPopulatedTree)
{
    auto window = makeWindow();
    DeviceTreeModel &tree = engine->tree();
    TreeNode *def = tree.findChild(tree.findGroup("Default"), "Default");
    tree.addChild(def, "Boiler-3<0011223344AA>", DeviceTreeModel::NewDeviceImage);
    TreeNode *plant = tree.addGroup("Plant A");
    TreeNode *line1 = tree.addChild(plant, "Line 1");
    tree.addChild(line1, "Press 1", DeviceTreeModel::UpImage);
    tree.addChild(line1, "Press 2", DeviceTreeModel::FailedImage);
    tree.addChild(line1, "Conveyor", DeviceTreeModel::UpImage);
    TreeNode *line2 = tree.addChild(plant, "Line 2");
    tree.addChild(line2, "Oven", DeviceTreeModel::FailedImage);
    TreeNode *plantB = tree.addGroup("Warehouse");
    tree.addChild(tree.addChild(plantB, "Dock"), "Scale 4", DeviceTreeModel::UpImage);
    // Nodes are sorted and every node with children is expanded before the picture.
    tree.sortAll();
    for (TreeNode *n : tree.preOrder())
        if (n->childCount() > 0)
            tree.setExpanded(n, true);
    window->setStatusText(0, "IP:127.0.0.1");
    window->setStatusPanelWidth(0, 100);
    window->setStatusText(1, "Port:4000");
    window->setStatusPanelWidth(1, 70);
    window->setStatusText(2, "Device Update Start");
    window->show();
    EXPECT_TRUE(window->sTreeView1->isExpanded(window->viewIndex(line2)));
    EXPECT_TRUE(saveScreenshot(*window, "main-window.png"));
}

#include <QTest>

TEST_F(MainWindowTest, DoubleClickExpandsACollapsedSubGroupAndOpensAnExpandedOne)
{
    auto window = makeWindow();
    DeviceTreeModel &tree = engine->tree();
    TreeNode *plant = tree.addGroup("Plant A");
    TreeNode *line = tree.addChild(plant, "Line 1");
    TreeNode *press = tree.addChild(line, "Press 1");
    // Only the group is expanded, so the sub group shows but starts collapsed.
    tree.setExpanded(plant, true);
    QStringList opened;
    // The open callbacks are replaced, so the test records what would open instead of opening
    // windows.
    window->commands().openDeviceList = [&](TreeNode *n) { opened << "list:" + n->text(); };
    window->commands().openStatistics = [&](TreeNode *n) { opened << "stats:" + n->text(); };
    window->show();
    QTreeView *view = window->sTreeView1;
    const auto doubleClick = [&](TreeNode *n) {
        const QModelIndex index = window->viewIndex(n);
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // A double click as the window system delivers it: press, release, double click, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    };

    ASSERT_FALSE(view->isExpanded(window->viewIndex(line)));
    doubleClick(line);
    EXPECT_TRUE(view->isExpanded(window->viewIndex(line))) << "a collapsed sub group is only expanded";
    EXPECT_TRUE(opened.isEmpty());

    // The second double click, on an expanded sub group, opens its device list and leaves it
    // expanded.
    doubleClick(line);
    EXPECT_TRUE(view->isExpanded(window->viewIndex(line))) << "a double click never collapses";
    doubleClick(press);
    // A double click on a device opens its statistics.
    EXPECT_EQ(opened, QStringList({"list:Line 1", "stats:Press 1"}));
    EXPECT_TRUE(engine->treeUpdateRunning());
}

TEST_F(MainWindowTest, AFileThatCannotBeSavedIsShownOnceUntilItSavesAgain)
{
    auto window = makeWindow();
    const QString path = dir.file("Cfg/DeviceList.txt");
    auto failSave = [&] {
        // The device list does not fit under this size limit, so each save fails while the limit
        // is held.
        const FileSizeLimit full(4096); // the device list holds about 12 KB
        EXPECT_FALSE(engine->saveDeviceList());
    };
    failSave();
    failSave();
    // Events are processed before the warnings are read, so any warning raised from the event loop
    // is counted.
    QCoreApplication::processEvents();
    QStringList warnings = prompter.texts("warning");
    // Two failures in a row give only one warning.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("DeviceList.txt could not be saved")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(path));
    EXPECT_TRUE(warnings[0].contains("The previous file is kept.")) << warnings[0].toStdString();

    // A save that succeeds resets the state, so the next failure warns again.
    EXPECT_TRUE(engine->saveDeviceList());
    failSave();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.texts("warning").size(), 2);
}
