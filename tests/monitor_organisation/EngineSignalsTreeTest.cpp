// What the engine tells and answers where the device tree has a part in it.
#include "tests/monitor_organisation/MonitorFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QSignalSpy>

namespace {
const char *MacA = "0011223344AA";
} // namespace

using EngineSignalsTree = MonitorTest;

TEST_F(EngineSignalsTree, ADeviceGoesUpWithItsInformationAndFailsAfterThreeSilentSweepsOnceEach)
{
    // Each entry records the MAC, whether it is up and the time of the change.
    QSignalSpy state(engine.get(), &Engine::deviceStateChanged);
    // A device not heard since start-up reads as failed, dated from the engine's start time.
    EXPECT_FALSE(engine->deviceState(MacA).up) << "nothing heard since start-up is failed";
    EXPECT_EQ(engine->deviceState(MacA).since, engine->startedAt());

    startAndReport(MacA, "Boiler-3");
    // The first report emits exactly one change, to up, stamped with the test clock's time.
    ASSERT_EQ(state.size(), 1);
    EXPECT_EQ(state[0][0].toString(), MacA);
    EXPECT_TRUE(state[0][1].toBool());
    EXPECT_EQ(state[0][2].toDateTime(), clock.now());
    EXPECT_TRUE(engine->deviceState(MacA).up);

    // Alive answers keep it up without telling again.
    receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
    receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
    // Alive answers to an up device change nothing, so no signal is emitted.
    EXPECT_EQ(state.size(), 1);

    // Advancing the clock by 5000 ms makes the failure time differ from the up time. Three sweeps
    // then give exactly one change, to failed.
    clock.advanceMs(5000);
    for (int i = 0; i < 3; ++i)
        sweepOnce();
    ASSERT_EQ(state.size(), 2);
    EXPECT_FALSE(state[1][1].toBool());
    EXPECT_EQ(state[1][2].toDateTime(), clock.now());
    EXPECT_FALSE(engine->deviceState(MacA).up);
    EXPECT_EQ(engine->deviceState(MacA).since, clock.now());

    // The tree update's failure marking announces it again; the state does not change.
    engine->TreeTimerTimer();
    engine->TreeTimerTimer();
    // The tree update only announces the failure and does not report the state again.
    EXPECT_EQ(state.size(), 2);
}

TEST_F(EngineSignalsTree, TheTreeOutlineFollowsTheTreeInOrder)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport("0011223344BB", "Pump");
    engine->TreeTimerTimer();
    DeviceTreeModel &tree = this->tree();
    TreeNode *plant = tree.addGroup("Plant A");
    tree.addChild(plant, "Line 2");
    TreeNode *line1 = tree.addChild(plant, "Line 1");
    tree.addChild(line1, "Press 1");

    // The outline lists each top-level group with its sub groups and device labels, in the tree's
    // order.
    const QList<Engine::GroupOutline> outline = engine->treeOutline();
    ASSERT_EQ(outline.size(), 2);
    EXPECT_EQ(outline[0].name, "Default");
    ASSERT_EQ(outline[0].subGroups.size(), 1);
    EXPECT_EQ(outline[0].subGroups[0].name, "Default");
    EXPECT_EQ(outline[0].subGroups[0].deviceLabels, (QStringList{"Boiler-3<0011223344AA>", "Pump<0011223344BB>"}));
    EXPECT_EQ(outline[1].name, "Plant A");
    ASSERT_EQ(outline[1].subGroups.size(), 2);
    EXPECT_EQ(outline[1].subGroups[0].name, "Line 2") << "in the tree's order, not sorted";
    EXPECT_TRUE(outline[1].subGroups[0].deviceLabels.isEmpty());
    EXPECT_EQ(outline[1].subGroups[1].deviceLabels, QStringList{"Press 1"});
}
