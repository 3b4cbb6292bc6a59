// The alive supervision as the device tree shows it: nodes the tree update gives
// devices, their up and failed images, and the sounds that announce them.
#include "tests/monitor_core/FakeLinks.h"
#include "tests/monitor_organisation/MonitorFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
} // namespace

class AliveTree : public MonitorTest {
protected:
    TreeNode *node(const char *mac) { return tree().findDeviceLabelledWith(mac); }
    // Counts only the error sound. The beep played when a device comes back is a different entry
    // and is not counted here.
    QStringList errorSounds() { return sound.played.filter("err.wav"); }
};

TEST_F(AliveTree, ThreeSilentSweepsFailTheDeviceOnceAndItsReturnIsAnnounced)
{
    startAndReport(MacA, "Boiler-3");
    // The first tree update creates A's node with image 3, the new-device image. Its images move
    // to 5 when it fails and to 4 when it is up again.
    engine->TreeTimerTimer(); // gives it a node
    ASSERT_NE(node(MacA), nullptr);
    EXPECT_EQ(node(MacA)->imageIndex(), 3);
    FakeStatistics statistics;
    statistics.macText = MacA;
    // Registering a statistics window for A lets the test check that the failure asks that window
    // to close exactly once.
    engine->openStatisticsSlot(&statistics);

    // Two unanswered sweeps leave the miss count at 2 and play nothing. Only the third sweep marks
    // the device failed.
    sweep();
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "2");
    EXPECT_TRUE(errorSounds().isEmpty());
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "3");
    // Once failed, the node shows image 5, A's socket is gone (find gives -1) and the detail file
    // records ALIVE as NO.
    EXPECT_EQ(node(MacA)->imageIndex(), 5);
    EXPECT_EQ(engine->sockets().find(MacA), -1);
    EXPECT_EQ(statistics.closeRequests, 1);
    EXPECT_EQ(detail(MacA, "ALIVE"), "NO");

    // Further passes of the tree update and sweeps announce nothing new.
    engine->TreeTimerTimer();
    sweep();
    engine->TreeTimerTimer();
    // Each announcement appears once even after more tree updates and sweeps. The failure mark set
    // on the first announcement keeps the later passes quiet.
    EXPECT_EQ(errorSounds().size(), 1);
    EXPECT_EQ(eventLog().count("] System Connect Failed\r\n"), 1);
    EXPECT_EQ(systemLog().count("Mac<0011223344AA>, Alive Send Cnt fail.<3> "), 1);
    // Three queued sends show that sweeps after the failure send no alive request to a failed
    // device.
    EXPECT_EQ(engine->sendQueue().size(), 3); // only the first three sweeps sent

    // It comes back: start packet, then device information.
    sound.played.clear();
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));
    // The start packet clears the failure mark, so a later failure would be announced again.
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "");
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-3")));
    // Device information brings the up image and one recovery beep, with no error sound.
    EXPECT_EQ(node(MacA)->imageIndex(), 4);
    EXPECT_EQ(sound.played, QStringList{"beep:1000:250"});
    EXPECT_EQ(detail(MacA, "ALIVE"), "YES");
    engine->releaseAllWindowSlots();
}

TEST_F(AliveTree, AnAnsweringDeviceStaysUpWithoutFurtherSounds)
{
    startAndReport(MacA, "Boiler-3");
    engine->TreeTimerTimer();
    receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
    sound.played.clear();
    // Each round, the sweep raises the miss count to 1 and the 0x88 answer resets it to 0. The
    // count never reaches three, so the image stays 4 and nothing is played.
    for (int i = 0; i < 5; ++i) {
        sweep();
        EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "1");
        receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
        EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "0");
        engine->TreeTimerTimer();
    }
    EXPECT_EQ(node(MacA)->imageIndex(), 4);
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(AliveTree, AtStartUpUnheardDevicesAreAnnouncedOnceAndMarkedOnesStayQuiet)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Press-1");
    engine->TreeTimerTimer();
    // The "EP" mark is set before the restart, so B counts as already announced when the engine
    // comes back.
    engine->state().deviceTable.setCell(1, DeviceTable::FailMark, "EP"); // B was already announced
    restart();
    sound.played.clear();
    ASSERT_NE(node(MacA), nullptr);
    // After a restart nothing has been heard from either device, so both nodes start with the
    // failed image 5.
    EXPECT_EQ(node(MacA)->imageIndex(), 5);
    EXPECT_EQ(node(MacB)->imageIndex(), 5);
    engine->TreeTimerTimer();
    engine->TreeTimerTimer();
    // Two tree updates give one error sound, for A only. Afterwards both rows carry the mark.
    EXPECT_EQ(errorSounds().size(), 1);
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "EP");
    EXPECT_EQ(cell(1, DeviceTable::FailMark), "EP");
}

TEST_F(AliveTree, TheTreeUpdateAddsANodeUnderDefaultOnlyForATwelveCharacterMac)
{
    startAndReport(MacA, "Boiler-3");
    engine->setDeviceGroup(5, "Default");
    engine->setDeviceSubGroup(5, "Default");
    // A three-character MAC in row 5 gets no node. The tree update logs it as not found, with an
    // empty new name.
    engine->state().deviceTable.setCell(5, DeviceTable::Mac, "ABC");
    engine->state().deviceTable.setCell(5, DeviceTable::Name, "Odd");
    engine->TreeTimerTimer();
    TreeNode *added = node(MacA);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(), "Boiler-3<0011223344AA>");
    EXPECT_EQ(added->parent()->text(), "Default");
    EXPECT_EQ(added->parent()->parent()->text(), "Default");
    // The Default sub group is expanded so the new node is visible at once.
    EXPECT_TRUE(added->parent()->isExpanded());
    EXPECT_EQ(tree().findDeviceLabelledWith("ABC"), nullptr);
    EXPECT_TRUE(systemLog().contains("TreeUpdate() not found. name<Odd>, new name<> "));
    EXPECT_TRUE(engine->treeUpdateRunning());
    EXPECT_EQ(engine->statusText(2), "Device Update Start");

    // A renamed device of the Default sub group gets its new label at once.
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-4")));
    EXPECT_EQ(node(MacA)->text(), "Boiler-4<0011223344AA>");
}

// Without TreeList.txt (lost, or never saved) the device table still knows where
// each device belongs: its node goes there, so its state reaches it.
TEST_F(AliveTree, WithoutTheTreeFileADeviceGetsItsNodeUnderItsOwnGroupAndSubGroup)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "P1");
    engine->setDeviceGroup(1, "Plant A");
    engine->setDeviceSubGroup(1, "Line 1");
    engine->setDeviceLabel(1, "Press 1");
    engine->shutdown();
    engine.reset();
    // The engine is rebuilt after the tree file is removed, so only the device table still holds
    // B's group, sub group and label.
    QFile::remove(root.file("Cfg/TreeList.txt"));
    makeEngine();

    engine->TreeTimerTimer();
    TreeNode *press = tree().findDevice("Plant A", "Line 1", "Press 1");
    ASSERT_NE(press, nullptr);
    // B gets only its own node, not a second one under Default with its default label.
    EXPECT_EQ(tree().findDevice("Default", "Default", "P1<0011223344BB>"), nullptr);
    EXPECT_NE(tree().findDevice("Default", "Default", "Boiler-3<0011223344AA>"), nullptr);
    EXPECT_TRUE(press->parent()->isExpanded());
    // Its state reaches the node.
    receive(deviceFrame(macBytes(MacB), 0x10, 0, deviceInfoText("P1")));
    EXPECT_EQ(press->imageIndex(), 4);
    // The next save keeps it there.
    ASSERT_TRUE(engine->saveTree());
    EXPECT_TRUE(root.read("Cfg/TreeList.txt").contains("Plant A\r\n\tLine 1\r\n\t\tPress 1\r\n"));
    engine->TreeTimerTimer();
    EXPECT_EQ(tree().preOrder().size(), 6) << "no second node on the next run";
}

TEST_F(AliveTree, ADeviceWhoseNameHoldsAnotherMacTextDoesNotKeepThatDeviceOutOfTheTree)
{
    // B's name contains A's MAC text. Lookups must match only the trailing bracketed MAC of a
    // label; otherwise A would seem already present and B's node would be relabelled.
    startAndReport(MacB, "spare for 0011223344AA");
    engine->TreeTimerTimer();
    startAndReport(MacA, "Boiler-3");
    EXPECT_NE(tree().findDevice("Default", "Default", "spare for 0011223344AA<0011223344BB>"), nullptr)
        << "A's report leaves B's node alone";
    engine->TreeTimerTimer();
    EXPECT_NE(tree().findDevice("Default", "Default", "Boiler-3<0011223344AA>"), nullptr);
    // Both devices sit side by side under Default/Default.
    EXPECT_EQ(tree().findGroup("Default")->child(0)->childCount(), 2);
    // A new name of A relabels A's node, not B's.
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-4")));
    EXPECT_NE(tree().findDevice("Default", "Default", "Boiler-4<0011223344AA>"), nullptr);
    EXPECT_NE(tree().findDevice("Default", "Default", "spare for 0011223344AA<0011223344BB>"), nullptr);
}
