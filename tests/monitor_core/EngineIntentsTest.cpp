/*
 * Calls the engine's intent methods directly: reset-request counting, scope-window registration,
 * deleting a device row, port-configuration requests, port sounds and cleared hooks. Each test
 * runs on the EngineTest fixture, which starts an engine on a scratch root with its server open.
 * startAndReport feeds a start frame and then a device-information frame, so the device takes a
 * table row before the intent is tried.
 */
#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_core/FakeLinks.h"

namespace {

using EngineIntents = EngineTest;

// Counts are kept per port under a key with a two-digit port number, so ports 3 and 12 land under
// separate keys.
TEST_F(EngineIntents, ResetRequestsAreCountedPerPortInTheDetailSection)
{
    engine->countResetRequest("0011223344AA", 3);
    engine->countResetRequest("0011223344AA", 3);
    engine->countResetRequest("0011223344AA", 12);
    EXPECT_EQ(detail("0011223344AA", "PORT_COUNT_RS_03"), "2");
    EXPECT_EQ(detail("0011223344AA", "PORT_COUNT_RS_12"), "1");
}

TEST_F(EngineIntents, OnlyTheRegisteredScopeUnregistersFromItsRecord)
{
    FakeScope scope;
    FakeScope other;
    // Registering stores the window pointer in record 4 and counts one open window.
    engine->registerScope(4, &scope);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 1);
    // Unregistering compares the window pointer, so a different window leaves record 4 as it was.
    engine->unregisterScope(4, &other);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, &scope) << "another window never clears it";
    engine->unregisterScope(4, &scope);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, nullptr);
    EXPECT_EQ(engine->openScopeWindows(), 0);
    engine->unregisterScope(4, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 0) << "never below zero";
    // Index -1 has no record, so nothing is stored or counted.
    engine->registerScope(-1, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 0) << "no record, no registration";
}

TEST_F(EngineIntents, ADeletedDeviceFreesItsRowAndItsSocketRecordByIndex)
{
    startAndReport("0011223344AA", "Press");
    ASSERT_EQ(engine->deviceTable().findRowByMac("0011223344AA"), 0);
    // wipe(0) clears the record's MAC but keeps its group, so removal has to go by row index
    // rather than by a MAC lookup.
    engine->state().sockets.wipe(0); // failed meanwhile: no MAC, but still the row's group
    ASSERT_FALSE(engine->sockets().at(0).Group.isEmpty());
    engine->removeDeviceRow(0);
    EXPECT_EQ(cell(0, DeviceTable::Mac), "");
    EXPECT_EQ(engine->sockets().at(0).Group, "");
    EXPECT_EQ(engine->sockets().at(0).SubGroup, "");
    EXPECT_TRUE(engine->detail().hasSection("0011223344AA")) << "the detail section goes only when asked";
    engine->removeDeviceDetail("0011223344AA");
    EXPECT_FALSE(engine->detail().hasSection("0011223344AA"));
}

TEST_F(EngineIntents, APortConfigurationRequestForgetsTheLastAnswerAndAsksTheDevice)
{
    startAndReport("0011223344AA", "Press");
    // A stale answer is written first so the test can see the request clear it.
    engine->state().deviceTable.setCell(0, DeviceTable::PortConfig, "No=2;Name=P;Protocol=TCP_Server");
    // Emptying the queue makes the new request the oldest queued frame.
    engine->state().sendQueue.clear();
    EXPECT_EQ(engine->requestPortConfiguration(0, 3), Engine::RequestResult::Queued);
    EXPECT_EQ(cell(0, DeviceTable::PortConfig), "");
    const auto request = engine->state().sendQueue.takeOldest();
    ASSERT_TRUE(request);
    // The two bytes after the first must be 0x11 and 0x03, the second matching the requested port
    // 3.
    EXPECT_EQ(request->frame.mid(1, 2), QByteArray::fromHex("1103"));
    EXPECT_EQ(engine->requestPortConfiguration(5, 3), Engine::RequestResult::NoAddress) << "a row without a device";
}

TEST_F(EngineIntents, APortSoundPlaysOnlyWhenTheShownStateDiffersFromTheLastAnnounced)
{
    // The sound settings take effect only after reloadSounds.
    engine->setSetting("Sound", "port_connect_ok", "Beep");
    engine->setSetting("Sound", "port_reset", "reset.wav");
    engine->reloadSounds();
    sound.played.clear();
    // The record's sound state is 32 '0' characters, and an Other state leaves it like that
    // without playing anything.
    engine->announcePortShown(0, 2, Engine::PortShown::Other);
    EXPECT_EQ(engine->sockets().at(0).PortSoundState, QString(32, '0'));
    // The repeated Connected call matches the stored state and stays silent. Two characters are
    // kept per port, so port 2's pair reads 02.
    engine->announcePortShown(0, 2, Engine::PortShown::Connected);
    engine->announcePortShown(0, 2, Engine::PortShown::Connected);
    EXPECT_EQ(engine->sockets().at(0).PortSoundState.left(6), "000200");
    engine->announcePortShown(0, 2, Engine::PortShown::Closed);
    engine->announcePortShown(0, 2, Engine::PortShown::Closed);
    // RecordCount is one past the last record, so this call changes nothing and plays nothing.
    engine->announcePortShown(SocketTable::RecordCount, 2, Engine::PortShown::Connected); // no such record
    // Only the two real changes made a sound: Connected as a beep and Closed as the reset wave
    // file.
    EXPECT_EQ(sound.played, QStringList({"beep:1000:250", "file:" + engine->paths().waveFolder + "reset.wav"}));
}

TEST_F(EngineIntents, ClearedHooksFallBackToTheirHarmlessDefaults)
{
    engine->setMdiChildCount([] { return 3; });
    EXPECT_EQ(engine->mdiChildCount(), 3);
    // An empty function object brings back the default count of 0.
    engine->setMdiChildCount({});
    EXPECT_EQ(engine->mdiChildCount(), 0);
    // Clearing the save-failed handler and the window must still leave a working engine, and the
    // window reads back as null.
    engine->setFileSaveFailedHandler({});
    engine->setConfigurationWindow(nullptr);
    EXPECT_EQ(engine->configurationWindow(), nullptr);
}

} // namespace
