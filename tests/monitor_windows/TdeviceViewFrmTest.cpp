/*
 * These Google Test cases drive the device list window for one sub group through the
 * DeviceWindowsTest fixture. Devices are added, the window is opened through the main window's
 * commands, and its timers and buttons are called directly. A scripted prompter records each box
 * and supplies confirm answers, and can run a callback while a box is open to change the tree, the
 * device table or the window. A launcher records browser and telnet starts, or fails on demand.
 * Results are read from the list columns, the engine's window slots, the system log and the sent
 * commands, after deferred deletes are flushed where a window closes.
 */
#include "tests/monitor_windows/DeviceWindowsFixture.h"
#include "tests/monitor_windows/Screenshot.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture with two sample devices and helpers that open the list and read or set its entries.
class DeviceListWindow : public DeviceWindowsTest {
protected:
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7"};
    // The press starts with alive false and the boiler with the Device default, so the two get
    // different images when the list opens.
    const Device press{.label = "press<0011223344BB>", .mac = "0011223344BB", .ip = "127.0.0.8", .alive = false};

    TdeviceViewFrm *open()
    {
        window->commands().showDeviceList(subGroupNode());
        auto *list = child<TdeviceViewFrm>("Plant A/Line 1");
        if (list)
            list->Timer1Timer();
        return list;
    }
    // Gathers column c of every entry in list order, so a whole column compares with one
    // QStringList.
    QStringList column(TdeviceViewFrm *list, int c)
    {
        QStringList out;
        for (QTreeWidgetItem *e : list->entries())
            out << e->text(c);
        return out;
    }
    // Selects only the entries whose column 0 text is in labels and deselects all others, so each
    // call replaces the previous selection.
    void select(TdeviceViewFrm *list, const QStringList &labels)
    {
        for (QTreeWidgetItem *e : list->entries())
            e->setSelected(labels.contains(e->text(0)));
    }
};

// The press is added before the boiler, yet the boiler must come first in the list.
TEST_F(DeviceListWindow, OpensOncePerSubGroupAndListsItsDevicesSortedWithTheirAliveImages)
{
    addDevice(press);
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    ASSERT_NE(list, nullptr);
    // The first list window takes slot 0 of the engine's device-list slots.
    EXPECT_EQ(list->slotIndex(), 0);
    EXPECT_EQ(engine->deviceListSlots().at(0), list);
    EXPECT_TRUE(list->Timer2.isActive());
    EXPECT_EQ(list->sListView1->headerItem()->text(3), "Starting Time");
    EXPECT_EQ(column(list, 0), QStringList({"Boiler-3<0011223344AA>", "press<0011223344BB>"})) << "sorted ignoring case";
    EXPECT_EQ(column(list, 1), QStringList({"127.0.0.7", "127.0.0.8"}));
    EXPECT_EQ(column(list, 2), QStringList({"0011223344AA", "0011223344BB"}));
    EXPECT_EQ(column(list, 3), QStringList({"2007/05/09 10:11:12", "2007/05/09 10:11:12"}));
    EXPECT_EQ(column(list, 4), QStringList({"CB-4", "CB-4"}));
    // At open the boiler carries UserRole 4 and the press, added with alive false, carries 5.
    EXPECT_EQ(list->entries()[0]->data(0, Qt::UserRole).toInt(), 4);
    EXPECT_EQ(list->entries()[1]->data(0, Qt::UserRole).toInt(), 5);

    // Opening again raises the window, restored when minimised; no second window.
    list->parentWidget()->showMinimized();
    // A second request for the same node must find the open window in its slot and restore it, so
    // one child remains.
    window->commands().showDeviceList(subGroupNode());
    EXPECT_EQ(children().size(), 1);
    EXPECT_FALSE(list->parentWidget()->isMinimized());
    EXPECT_TRUE(engine->treeUpdateRunning());

    // ALIVE turns: the next refresh changes the image.
    engine->state().detail.write(press.mac, "ALIVE", "YES");
    engine->state().detail.write(boiler.mac, "ALIVE", "RCVOK");
    // The new ALIVE values show only after Timer2Timer: the press with YES now gets 4 and the
    // boiler with RCVOK gets 5, the reverse of the values at open.
    list->Timer2Timer();
    EXPECT_EQ(list->entries()[0]->data(0, Qt::UserRole).toInt(), 5);
    EXPECT_EQ(list->entries()[1]->data(0, Qt::UserRole).toInt(), 4);
    // Each button's spoken name must equal its text, then expectAccessibleNames checks the window
    // as a whole.
    for (QPushButton *b : list->findChildren<QPushButton *>())
        EXPECT_EQ(spokenName(b), b->text());
    expectAccessibleNames(list);
}

TEST_F(DeviceListWindow, FollowsDevicesMovedInAndOutAndPrunesWhenTheLastLeaves)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    // A statistics window for the boiler, so the test can see it closed when the boiler leaves.
    TstatisticsFrm *stats = openStatistics(boiler);
    ASSERT_NE(stats, nullptr);

    // The press moves to another sub group: gone at the next refresh.
    ASSERT_EQ(window->commands().moveDevice(engine->tree().findDevice("Plant A", "Line 1", press.label),
                                            engine->tree().addChild(engine->tree().findGroup("Plant A"), "Line 2")),
              TreeCommands::Move::Accepted);
    list->refresh();
    EXPECT_EQ(column(list, 0), QStringList{boiler.label});

    // The last device leaves: every entry goes, and its statistics window closes.
    engine->tree().remove(engine->tree().findDevice("Plant A", "Line 1", boiler.label));
    list->refresh();
    // Deferred deletes are flushed so the closed statistics window is gone before slots and
    // children are counted; the one remaining child is the list itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list->entries().isEmpty());
    EXPECT_EQ(engine->statisticsSlots().count(), 0);
    EXPECT_EQ(children().size(), 1);
}

// With the tree update stopped, a refresh neither adds the new press nor applies the boiler's
// ALIVE NO, so its image stays 4.
TEST_F(DeviceListWindow, WhileTheTreeUpdateIsStoppedOnlyThePruneRuns)
{
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    engine->stopTreeUpdate();
    addDevice(press);
    engine->state().detail.write(boiler.mac, "ALIVE", "NO");
    list->refresh();
    EXPECT_EQ(column(list, 0), QStringList{boiler.label});
    EXPECT_EQ(list->entries()[0]->data(0, Qt::UserRole).toInt(), 4);
}

TEST_F(DeviceListWindow, ButtonsWithoutASelectionWarn)
{
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    // Each of the five buttons, clicked with nothing selected, must show exactly one warning; the
    // prompter is cleared per button so the count belongs to that click.
    for (QPushButton *b : {list->sButton1, list->sButton2, list->sButton3, list->sButton4, list->sButton5}) {
        prompter.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(prompter.shown.size(), 1) << b->text().toStdString();
        EXPECT_EQ(prompter.shown[0].kind, "warning");
        EXPECT_EQ(prompter.shown[0].text, "device not selected");
    }
}

TEST_F(DeviceListWindow, StatisticOpensOneWindowPerSelectedDeviceAndLogsIt)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    select(list, {boiler.label, press.label});
    list->sButton1Click();
    // The caption is "Statistics " plus the group path, the label and the address in brackets.
    auto *first = child<TstatisticsFrm>("Statistics Plant A/Line 1/Boiler-3<0011223344AA>(127.0.0.7)");
    auto *second = child<TstatisticsFrm>("Statistics Plant A/Line 1/press<0011223344BB>(127.0.0.8)");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Mac, boiler.mac);
    EXPECT_EQ(first->DeviceSlot, 0);
    EXPECT_EQ(first->DeviceLabel, boiler.label);
    EXPECT_EQ(engine->statisticsSlots().at(1), second);
    // The press took statistics slot 1, and the log names that index, its MAC and its position.
    EXPECT_TRUE(systemLog().contains("statistics window create ok. index<1>,mac<0011223344BB>,newPos<1>"));

    // Again: raised, not doubled.
    list->sButton1Click();
    // The second click finds both windows already open and only raises them, so the count stays 2.
    EXPECT_EQ(engine->statisticsSlots().count(), 2);

    // A device without a socket record: the warning, and the loop ends.
    first->closeRequest();
    second->closeRequest();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With socket record 0 wiped, the click stops at the first device: one message, and the press
    // gets no window either.
    engine->state().sockets.wipe(0);
    prompter.clear();
    list->sButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"device connect info not found. try again."});
    EXPECT_EQ(engine->statisticsSlots().count(), 0);
}

TEST_F(DeviceListWindow, FullSlotsOpenNothingAndSayWhy)
{
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    // Taken implements each StatisticsLink member as a no-op; one instance fills all
    // WindowSlots<StatisticsLink>::Size slots so no new window can find a place.
    struct Taken : StatisticsLink {
        QString mac() const override { return {}; }
        bool collectingDetails() const override { return false; }
        void portConfigArrived(int) override {}
        void deviceFailed(const QString &) override {}
        QString caption() const override { return {}; }
        bool isMinimized() const override { return false; }
        void restore() override {}
        void closeRequest() override {}
    } taken;
    for (int i = 0; i < WindowSlots<StatisticsLink>::Size; ++i)
        engine->openStatisticsSlot(&taken);
    select(list, {boiler.label});
    list->sButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"Too many windows are open."});
    EXPECT_EQ(children().size(), 1);
    // Releases the slots so none still points at the local taken after the test.
    engine->releaseAllWindowSlots();
}

TEST_F(DeviceListWindow, ConfigurationNeedsExactlyOneDevice)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    select(list, {boiler.label, press.label});
    // Two selected devices are refused with a message; one device opens the configuration window
    // for its MAC.
    list->sButton2Click();
    EXPECT_EQ(prompter.messages(), QStringList{"Too many devices selected."});
    select(list, {press.label});
    list->sButton2Click();
    EXPECT_TRUE(configuration->isVisible());
    EXPECT_EQ(configuration->windowTitle(), "Configuration Plant A/Line 1/press<0011223344BB>")
        << "the caption names the device shown";
    EXPECT_EQ(configuration->deviceMac, press.mac);
    configuration->hide();
}

TEST_F(DeviceListWindow, WebAndTelnetForEachSelectedDevice)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    select(list, {boiler.label, press.label});
    list->sButton3Click();
    list->sButton4Click();
    // For each selected device in list order, button 3 launches the browser URL and button 4
    // telnet; the launcher records them with "url:" and "telnet:" prefixes.
    EXPECT_EQ(launcher.launched, QStringList({"url:http://127.0.0.7", "url:http://127.0.0.8", "telnet:127.0.0.7",
                                              "telnet:127.0.0.8"}));
    EXPECT_TRUE(prompter.shown.isEmpty());

    launcher.fail = true;
    launcher.launched.clear();
    list->sButton3Click();
    // A failing browser gives one warning per device, its text being the fixed prefix, a '\r' and
    // launcher.failReason.
    const ScriptedPrompter::Shown browserFailed{"warning", QString::fromUtf8("Web browser 실행 실패\r") + launcher.failReason};
    ASSERT_EQ(prompter.shown.size(), 2);
    for (const ScriptedPrompter::Shown &box : prompter.shown) {
        EXPECT_EQ(box.kind, browserFailed.kind) << "the warning icon, as for telnet";
        EXPECT_EQ(box.text, browserFailed.text) << "the reason on a second line";
    }
    prompter.clear();
    list->sButton4Click();
    // A failing telnet gives a single message for the whole selection.
    ASSERT_EQ(prompter.messages().size(), 1) << "one clear message, not one per device";
    EXPECT_TRUE(prompter.messages()[0].startsWith("Telnet could not be started"));
}

// What a device reports as its address reaches telnet and the browser only when it
// is an IPv4 address; anything else could be taken for an option or another URL.
TEST_F(DeviceListWindow, AnAddressThatIsNoIpv4AddressReachesNeitherTelnetNorTheBrowser)
{
    // Each case pairs what the device reports with how the warning and log show it; CR and LF
    // appear there as backslash escapes.
    const struct {
        const char *reported;
        const char *shown;
    } refused[] = {
        {"--trace=/tmp/corvanel-victim", "--trace=/tmp/corvanel-victim"},
        {"127.0.0.7 -l root", "127.0.0.7 -l root"},
        {"127.0.0.7/../admin?x=", "127.0.0.7/../admin?x="},
        {"127.0.0.7\r\nforged", "127.0.0.7\\r\\nforged"},
    };
    // addDevice returns the boiler's device table row, used below to rewrite its IP cell.
    const int row = addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.reported);
        engine->state().deviceTable.setCell(row, DeviceTable::IP, c.reported);
        select(list, {boiler.label, press.label});
        launcher.launched.clear();
        prompter.clear();
        list->sButton3Click();
        list->sButton4Click();
        EXPECT_EQ(launcher.launched, QStringList({"url:http://127.0.0.8", "telnet:127.0.0.8"}))
            << "the other device is still served";
        // The same reason follows both failure prefixes, once for the browser and once for telnet,
        // and the log records the MAC and the shown address.
        const QString why = QStringLiteral("<%1> reports <%2> as its address, which is not an IPv4 address.")
                                .arg(boiler.label, QString::fromUtf8(c.shown));
        EXPECT_EQ(prompter.texts("warning"), QStringList({QString::fromUtf8("Web browser 실행 실패\r") + why,
                                                          "Telnet could not be started.\r" + why}));
        EXPECT_TRUE(systemLog().contains(
            QStringLiteral("Device address is not an IPv4 address. Mac<%1>,IP<%2>").arg(boiler.mac, c.shown)));
    }

    // Leading zeros are read in decimal: telnet would take 010 for octal 8.
    engine->state().deviceTable.setCell(row, DeviceTable::IP, "127.000.000.007");
    select(list, {boiler.label});
    launcher.launched.clear();
    prompter.clear();
    list->sButton3Click();
    list->sButton4Click();
    EXPECT_EQ(launcher.launched, QStringList({"url:http://127.0.0.7", "telnet:127.0.0.7"}));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

// A box runs the event loop: the 3 s refresh may delete the entry of a device that
// is still to be asked about, or the window may close. Each device is found again
// by its MAC after every box.
TEST_F(DeviceListWindow, RebootFindsEachDeviceAgainAfterEveryBox)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    auto pressLeavesTheList = [&](const ScriptedPrompter::Shown &) {
        prompter.whileShown = nullptr;
        ASSERT_EQ(window->commands().moveDevice(engine->tree().findDevice("Plant A", "Line 1", press.label),
                                                engine->tree().addChild(engine->tree().findGroup("Plant A"), "Line 2")),
                  TreeCommands::Move::Accepted);
        list->Timer2Timer();
        ASSERT_EQ(column(list, 0), QStringList{boiler.label}) << "the refresh removed the entry";
    };

    // Reboot: both devices asked and rebooted, the second by the name it has now.
    select(list, {boiler.label, press.label});
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true << true;
    prompter.whileShown = pressLeavesTheList;
    list->sButton5Click();
    EXPECT_EQ(prompter.texts("confirm"),
              QStringList({"<Boiler-3<0011223344AA>> device reboot ?", "<press<0011223344BB>> device reboot ?"}));
    // Both commands go out, the press's too, to each device's address and port, though its entry
    // left the list during the first box.
    EXPECT_EQ(sent(), QStringList({"99 00 @127.0.0.7:4100", "99 00 @127.0.0.8:4101"}));
}

TEST_F(DeviceListWindow, WebFindsEachDeviceAgainAfterAFailureBox)
{
    addDevice(boiler);
    const int pressRow = addDevice(press);
    TdeviceViewFrm *list = open();
    select(list, {boiler.label, press.label});
    launcher.fail = true;
    // While the first failure box is open the press leaves the list, and its
    // address changes.
    prompter.whileShown = [&](const ScriptedPrompter::Shown &) {
        prompter.whileShown = nullptr;
        engine->tree().remove(engine->tree().findDevice("Plant A", "Line 1", press.label));
        engine->state().deviceTable.setCell(pressRow, DeviceTable::IP, "127.0.0.9");
        list->Timer2Timer();
    };
    list->sButton3Click();
    // The second launch uses the press's new address, found again by its MAC after the box, though
    // its entry has left the list.
    EXPECT_EQ(launcher.launched, QStringList({"url:http://127.0.0.7", "url:http://127.0.0.9"}));
    EXPECT_EQ(prompter.texts("warning").size(), 2);
}

TEST_F(DeviceListWindow, RebootGoesOnWhenTheWindowClosesWhileItAsks)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    // QPointer becomes null once the frame is deleted, which shows the window really closed.
    QPointer<QWidget> frame = list->parentWidget();
    select(list, {boiler.label, press.label});
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true << true;
    prompter.whileShown = [&](const ScriptedPrompter::Shown &) {
        prompter.whileShown = nullptr;
        // Closing and flushing deferred deletes destroys the window while the first confirm box is
        // still open.
        list->closeRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    list->sButton5Click();
    EXPECT_TRUE(frame.isNull()) << "the window is gone";
    EXPECT_EQ(prompter.texts("confirm").size(), 2) << "the operator's answers still count";
    // The reboot loop outlives its window: both answers are used and both commands sent.
    EXPECT_EQ(sent(), QStringList({"99 00 @127.0.0.7:4100", "99 00 @127.0.0.8:4101"}));
}

TEST_F(DeviceListWindow, RebootAsksPerDeviceAndSendsOnYes)
{
    addDevice(boiler);
    addDevice(press);
    TdeviceViewFrm *list = open();
    select(list, {boiler.label, press.label});
    prompter.confirmAnswers.clear();
    // The first answer is no, so only the press gets a reboot command.
    prompter.confirmAnswers << false << true;
    list->sButton5Click();
    EXPECT_EQ(prompter.texts("confirm"),
              QStringList({"<Boiler-3<0011223344AA>> device reboot ?", "<press<0011223344BB>> device reboot ?"}));
    EXPECT_EQ(sent(), QStringList{"99 00 @127.0.0.8:4101"});
    EXPECT_TRUE(systemLog().contains("Device reboot request.  CMD=<99> Mac<0011223344BB>,ip<127.0.0.8:4101>"));

    // No address, then the server inactive.
    engine->state().sockets.wipe(1);
    // With socket record 1 wiped the press has no address, and the reboot fails with a message.
    select(list, {press.label});
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    list->sButton5Click();
    EXPECT_EQ(prompter.messages(), QStringList{"reboot request fail!!"});
    // After closeQuery the boiler, whose address is still known, fails too, and nothing at all is
    // sent.
    engine->closeQuery();
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    select(list, {boiler.label});
    list->sButton5Click();
    EXPECT_EQ(prompter.messages(), QStringList{"reboot request fail!!"});
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(DeviceListWindow, RebootOfADeviceThatLeftTheTableSaysSo)
{
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    // The boiler's table row is cleared while its list entry stays, so the reboot finds no device
    // info.
    engine->state().deviceTable.clearRow(0);
    select(list, {boiler.label});
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    list->sButton5Click();
    EXPECT_EQ(prompter.messages(), QStringList{"Can not find reboot device info."});
}

TEST_F(DeviceListWindow, CloseRequestAndCloseAllFreeTheSlot)
{
    addDevice(boiler);
    TdeviceViewFrm *list = open();
    // closeRequest frees the list slot once the deferred delete runs.
    list->closeRequest();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engine->deviceListSlots().count(), 0);
    EXPECT_TRUE(children().isEmpty());
    open();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    // The main window's close-all, answered yes, also closes a list opened again.
    window->sSpeedButton4Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(children().isEmpty());
}

} // namespace
