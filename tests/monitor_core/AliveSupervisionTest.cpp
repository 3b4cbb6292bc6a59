/*
 * Tests the monitor's alive supervision through the engine fixture. The check timer starts a
 * sweep, and each tick of the alive timer handles one device-table row. It queues an alive request
 * for a row with a socket record and raises that row's miss count, and any datagram from the
 * device resets the count. At three misses the device fails once: its tree node image changes, its
 * socket record goes, its statistics window is asked to close, and a sound and log lines announce
 * it. A later start packet and device information bring it back. The timers are called by hand.
 * The tests also drive the tree update that places device nodes, its watchdog, sound names and a
 * jittery timer schedule.
 */
#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_core/FakeLinks.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
} // namespace

class Alive : public EngineTest {
protected:
    // One full sweep: the check timer starts it, then one tick per row.
    void sweep()
    {
        // Up to 20 check ticks are allowed for a sweep to come due.
        for (int i = 0; i < 20 && !engine->aliveSweepRunning(); ++i)
            engine->CheckTimerTimer();
        ASSERT_TRUE(engine->aliveSweepRunning());
        int ticks = 0;
        while (engine->aliveSweepRunning() && ticks++ < 1000)
            engine->AliveRcvChkTimerTimer();
        // One tick per row plus the tick that ends the sweep gives MaxRows + 1, so a sweep that
        // skips or repeats rows fails here. The cap of 1000 stops a sweep that never ends.
        ASSERT_EQ(ticks, DeviceTable::MaxRows + 1);
    }
    // Sends everything queued, one step per record.
    void drainQueue()
    {
        // sendStep sends one queued record per call, so it repeats until the queue is empty.
        while (!engine->sendQueue().isEmpty())
            engine->state().sender.sendStep();
    }
    TreeNode *node(const char *mac)
    {
        // Finds the node whose label carries the MAC, as in Boiler-3<0011223344AA>.
        return engine->tree().findDeviceLabelledWith(mac);
    }
    QStringList errorSounds() { return sound.played.filter("err.wav"); }
};

TEST_F(Alive, SweepQueuesOneAliveRequestPerDeviceWithAnAddress)
{
    startAndReport(MacA, "Boiler-3");
    // Reading the start reply first leaves only the alive request for the read after the sweep.
    deviceReceived(1); // the start reply
    sweep();
    EXPECT_EQ(engine->sendQueue().size(), 1);
    // The miss count rises when the request is queued, before it is sent, and the device's answer
    // sets it back to 0.
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "1");
    drainQueue();
    const QList<QByteArray> got = deviceReceived(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], QByteArray::fromHex("02880003"));
    // Any datagram from the device counts as an answer.
    receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "0");
}

TEST_F(Alive, ARowWithoutSocketRecordIsReportedNotSentTo)
{
    engine->setDeviceGroup(3, "Default");
    engine->setDeviceSubGroup(3, "Default");
    // Row 3 gets a group and a MAC but no socket record, so the sweep has no address to send to
    // and only logs the row.
    engine->state().deviceTable.setCell(3, DeviceTable::Mac, MacB);
    sweep();
    EXPECT_EQ(engine->sendQueue().size(), 0);
    EXPECT_TRUE(systemLog().contains("gfSetAliveFail() device, bind info not found mac<0011223344BB>, gubun<NO> "));
}

TEST_F(Alive, AMissCountThatIsNotANumberCountsAsNone)
{
    startAndReport(MacA, "Boiler-3");
    // A count that is not a number is read as 0, so one sweep makes it 1.
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "x");
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "1");
}

TEST_F(Alive, ThreeSilentSweepsFailTheDeviceOnceAndItsReturnIsAnnounced)
{
    startAndReport(MacA, "Boiler-3");
    // The tree update gives the device its node, which starts with image index 3.
    engine->TreeTimerTimer(); // gives it a node
    ASSERT_NE(node(MacA), nullptr);
    EXPECT_EQ(node(MacA)->imageIndex(), 3);
    FakeStatistics statistics;
    statistics.macText = MacA;
    // Opens a statistics window for this MAC, so the failure's close request can be counted.
    engine->openStatisticsSlot(&statistics);

    sweep();
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "2");
    EXPECT_TRUE(errorSounds().isEmpty());
    // The third miss fails the device: image index 5, socket record removed, one close request and
    // ALIVE set to NO.
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "3");
    EXPECT_EQ(node(MacA)->imageIndex(), 5);
    EXPECT_EQ(engine->sockets().find(MacA), -1);
    EXPECT_EQ(statistics.closeRequests, 1);
    EXPECT_EQ(detail(MacA, "ALIVE"), "NO");

    // Further passes of the tree update and sweeps announce nothing new.
    engine->TreeTimerTimer();
    sweep();
    engine->TreeTimerTimer();
    EXPECT_EQ(errorSounds().size(), 1);
    EXPECT_EQ(eventLog().count("] System Connect Failed\r\n"), 1);
    EXPECT_EQ(systemLog().count("Mac<0011223344AA>, Alive Send Cnt fail.<3> "), 1);
    // After the third miss the socket record is gone, so the fourth sweep queues nothing.
    EXPECT_EQ(engine->sendQueue().size(), 3); // only the first three sweeps sent

    // It comes back: start packet, then device information.
    sound.played.clear();
    // A start packet alone clears the fail mark. The node image, the beep and ALIVE change only
    // with the device information that follows.
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "");
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-3")));
    EXPECT_EQ(node(MacA)->imageIndex(), 4);
    EXPECT_EQ(sound.played, QStringList{"beep:1000:250"});
    EXPECT_EQ(detail(MacA, "ALIVE"), "YES");
    // Releases the slot that holds the local statistics object before that object goes out of
    // scope.
    engine->releaseAllWindowSlots();
}

TEST_F(Alive, AnAnsweringDeviceStaysUpWithoutFurtherSounds)
{
    startAndReport(MacA, "Boiler-3");
    engine->TreeTimerTimer();
    receive(deviceFrame(macBytes(MacA), 0x88, 0, {}));
    sound.played.clear();
    // Each answer resets the count before the next sweep, so it never passes 1, and no failure or
    // sound follows.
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

TEST_F(Alive, AtStartUpUnheardDevicesAreAnnouncedOnceAndMarkedOnesStayQuiet)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Press-1");
    engine->TreeTimerTimer();
    // A fail mark of EP on row 1 before the restart counts B as announced already.
    engine->state().deviceTable.setCell(1, DeviceTable::FailMark, "EP"); // B was already announced
    restart();
    sound.played.clear();
    ASSERT_NE(node(MacA), nullptr);
    EXPECT_EQ(node(MacA)->imageIndex(), 5);
    EXPECT_EQ(node(MacB)->imageIndex(), 5);
    // Two tree passes after the restart. Only the unmarked A is announced, and only once;
    // afterwards both rows carry EP.
    engine->TreeTimerTimer();
    engine->TreeTimerTimer();
    EXPECT_EQ(errorSounds().size(), 1);
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "EP");
    EXPECT_EQ(cell(1, DeviceTable::FailMark), "EP");
}

TEST_F(Alive, TheTreeUpdateAddsANodeUnderDefaultOnlyForATwelveCharacterMac)
{
    startAndReport(MacA, "Boiler-3");
    engine->setDeviceGroup(5, "Default");
    engine->setDeviceSubGroup(5, "Default");
    // Row 5's MAC has 3 characters, not 12, so the tree update makes no node for it and logs that
    // it found none.
    engine->state().deviceTable.setCell(5, DeviceTable::Mac, "ABC");
    engine->state().deviceTable.setCell(5, DeviceTable::Name, "Odd");
    engine->TreeTimerTimer();
    TreeNode *added = node(MacA);
    ASSERT_NE(added, nullptr);
    // The new node is labelled name<MAC> under the Default group and sub group, and its parent is
    // expanded.
    EXPECT_EQ(added->text(), "Boiler-3<0011223344AA>");
    EXPECT_EQ(added->parent()->text(), "Default");
    EXPECT_EQ(added->parent()->parent()->text(), "Default");
    EXPECT_TRUE(added->parent()->isExpanded());
    EXPECT_EQ(engine->tree().findDeviceLabelledWith("ABC"), nullptr);
    EXPECT_TRUE(systemLog().contains("TreeUpdate() not found. name<Odd>, new name<> "));
    EXPECT_TRUE(engine->treeUpdateRunning());
    EXPECT_EQ(engine->statusText(2), "Device Update Start");

    // A renamed device of the Default sub group gets its new label at once.
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-4")));
    // A renamed device in the Default sub group is relabelled as soon as its device information
    // arrives, with no tree pass.
    EXPECT_EQ(node(MacA)->text(), "Boiler-4<0011223344AA>");
}

TEST_F(Alive, TheWatchdogRestartsATreeUpdateStoppedForSixteenSeconds)
{
    engine->stopTreeUpdate();
    // For fifteen check ticks with the tree update stopped, the status counts the seconds and
    // nothing restarts. The sixteenth tick restarts it.
    for (int i = 1; i <= 15; ++i)
        engine->CheckTimerTimer();
    EXPECT_FALSE(engine->treeUpdateRunning());
    EXPECT_EQ(engine->statusText(2), "Tree Update Stopped. <15>sec.");
    engine->CheckTimerTimer();
    EXPECT_TRUE(engine->treeUpdateRunning());
    EXPECT_EQ(engine->statusText(2), "Tree Update Restart.");
    EXPECT_TRUE(systemLog().contains("TreeTimer restart ok. "));
}

TEST_F(Alive, SweepsWaitForTheServer)
{
    // With the query closed, check ticks start no sweep and log instead.
    engine->closeQuery();
    for (int i = 0; i < 3; ++i)
        engine->CheckTimerTimer();
    EXPECT_FALSE(engine->aliveSweepRunning());
    EXPECT_TRUE(systemLog().contains("Server not active !! "));
}

TEST_F(Alive, SoundNamesNoneBeepAndWaveFiles)
{
    // None and an empty name play nothing, and Beep is a 1000/250 beep. Any other name is played
    // as a file under Wav in the root.
    engine->playSound("None");
    engine->playSound("");
    engine->playSound("Beep");
    engine->playSound("alarm.wav");
    EXPECT_EQ(sound.played, (QStringList{"beep:1000:250", "file:" + root.path() + "/Wav/alarm.wav"}));
}

TEST_F(Alive, ScopeAliveRequestQueuesForARecordWithAnAddress)
{
    startAndReport(MacA, "Boiler-3");
    // A's socket record has an address, so one request is queued. B has no record at index 7, so
    // nothing is added and a failure is logged.
    engine->scopeAliveRequest(MacA, 0);
    EXPECT_EQ(engine->sendQueue().size(), 1);
    engine->scopeAliveRequest(MacB, 7);
    EXPECT_EQ(engine->sendQueue().size(), 1);
    const QString log = systemLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Scope..Alive Packet Send CMD=<88>, Index<0>, Mac<0011223344AA>, IP<127.0.0.1>,Port<%1>  ").arg(device.localPort())));
    EXPECT_TRUE(log.contains("Scope..Alive Packet Send fail... "));
}

// The sweep timer never ticks exactly every 10 ms: with 200 devices and an alive
// time of 2 s a late tick must not push the last rows out of the sweep.
class AliveJitter : public Alive {
protected:
    // Alive_time=2 makes a sweep due every second check tick, which the tests below rely on.
    QByteArray configText() const override { return "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\nAlive_time=2\r\n"; }
};

TEST_F(AliveJitter, EveryRowGetsItsRequestInEverySweepWhateverTheTimersJitter)
{
    for (int r = 0; r < DeviceTable::MaxRows; ++r) {
        // Each MAC is 00112233 plus the row in four upper-case hex digits; row 26 gives
        // 00112233001A. The peer port 20000 + row lets collect map each request back to its row.
        const QString mac = QStringLiteral("00112233%1").arg(r, 4, 16, QLatin1Char('0')).toUpper();
        engine->setDeviceGroup(r, "Default");
        engine->setDeviceSubGroup(r, "Default");
        engine->state().deviceTable.setCell(r, DeviceTable::Mac, mac);
        TBindArray &record = engine->state().sockets.at(r);
        record.Mac = mac;
        record.PeerIp = "127.0.0.1";
        record.PeerPort = quint16(20000 + r);
    }
    QList<int> requests(DeviceTable::MaxRows, 0);
    auto collect = [&] {
        // Empties the queue oldest first, counting each record against its row: port minus 20000.
        while (const auto record = engine->state().sendQueue.takeOldest())
            ++requests[record->port - 20000];
    };

    // Ten seconds of a jittery 10 ms timer (10, 11, 10, 12, ... and now and then a
    // 40 ms stall) next to the check timer's seconds. Every device answers each
    // second, so none fails and each keeps being polled.
    const int jitter[] = {10, 11, 10, 12, 11, 10, 13, 40, 10, 11};
    qint64 elapsed = 0;
    qint64 nextCheck = 1000;
    int tick = 0;
    int sweeps = 0;
    while (elapsed < 10000) {
        // A step never passes the next whole second, so the check timer runs exactly at 1000,
        // 2000, ... ms. For example, at 990 ms a 40 ms stall is cut to 10 ms.
        const qint64 step = std::min<qint64>(jitter[tick++ % 10], nextCheck - elapsed);
        clock.advanceMs(step);
        elapsed += step;
        if (elapsed == nextCheck) {
            nextCheck += 1000;
            // Every row is marked as answered before each check tick, so no device reaches three
            // misses and every row stays in each sweep.
            for (int r = 0; r < DeviceTable::MaxRows; ++r)
                engine->aliveBookkeeping(engine->deviceTable().cell(r, DeviceTable::Mac), "RCVOK");
            engine->CheckTimerTimer();
            if (engine->aliveSecondsCounted() == 0) // a sweep started
                ++sweeps;
        } else if (engine->aliveSweepRunning()) {
            engine->AliveRcvChkTimerTimer();
        }
        collect();
    }
    // Let the last sweep run out.
    for (int i = 0; i < 400 && engine->aliveSweepRunning(); ++i) {
        // The last sweep may still be running at 10 s; up to 400 more jittery ticks let it finish.
        clock.advanceMs(jitter[i % 10]);
        engine->AliveRcvChkTimerTimer();
    }
    collect();
    // Ten seconds at two seconds per sweep gives five sweeps, and each row must get exactly one
    // request in each.
    EXPECT_EQ(sweeps, 5);
    for (int r = 0; r < DeviceTable::MaxRows; ++r)
        EXPECT_EQ(requests[r], 5) << "row " << r;
}

TEST_F(AliveJitter, AStartingSweepFirstFinishesTheOneBefore)
{
    startAndReport(MacA, "Boiler-3");
    engine->setDeviceGroup(199, "Default");
    engine->setDeviceSubGroup(199, "Default");
    engine->state().deviceTable.setCell(199, DeviceTable::Mac, MacB);
    // Rows 0 and 199, the first and the last, both have addresses, so the test can see whether the
    // last row of an unfinished sweep is served.
    engine->state().sockets.at(199).Mac = MacB;
    engine->state().sockets.at(199).PeerIp = "127.0.0.1";
    engine->state().sockets.at(199).PeerPort = 20199;
    engine->CheckTimerTimer();
    engine->CheckTimerTimer(); // a sweep starts at row 0
    ASSERT_TRUE(engine->aliveSweepRunning());
    engine->AliveRcvChkTimerTimer(); // row 0 only: the timer stalls
    EXPECT_EQ(engine->sendQueue().size(), 1);
    engine->CheckTimerTimer();
    // The new sweep must first finish the old one, so only row 199's request is added here and row
    // 0 is not yet queued again.
    engine->CheckTimerTimer(); // the next sweep is due
    EXPECT_EQ(engine->sendQueue().size(), 2) << "row 199 got its request before the new sweep began";
    EXPECT_EQ(cell(199, DeviceTable::AliveMissCount), "1");
    EXPECT_TRUE(engine->aliveSweepRunning());
}

// Without TreeList.txt (lost, or never saved) the device table still knows where
// each device belongs: its node goes there, so its state reaches it.
TEST_F(Alive, WithoutTheTreeFileADeviceGetsItsNodeUnderItsOwnGroupAndSubGroup)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "P1");
    engine->setDeviceGroup(1, "Plant A");
    engine->setDeviceSubGroup(1, "Line 1");
    engine->setDeviceLabel(1, "Press 1");
    engine->shutdown();
    engine.reset();
    // The tree file is removed between shutdown and rebuild, so only the device table records
    // where B belongs.
    QFile::remove(root.file("Cfg/TreeList.txt"));
    makeEngine();

    engine->TreeTimerTimer();
    TreeNode *press = engine->tree().findDevice("Plant A", "Line 1", "Press 1");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(engine->tree().findDevice("Default", "Default", "P1<0011223344BB>"), nullptr);
    EXPECT_NE(engine->tree().findDevice("Default", "Default", "Boiler-3<0011223344AA>"), nullptr);
    EXPECT_TRUE(press->parent()->isExpanded());
    // Its state reaches the node.
    receive(deviceFrame(macBytes(MacB), 0x10, 0, deviceInfoText("P1")));
    // B's device information reaches the relocated node, which shows image index 4 as in the other
    // tests.
    EXPECT_EQ(press->imageIndex(), 4);
    // The next save keeps it there.
    ASSERT_TRUE(engine->saveTree());
    // The saved file lists group, sub group and device on CRLF lines, each level indented by one
    // more tab.
    EXPECT_TRUE(root.read("Cfg/TreeList.txt").contains("Plant A\r\n\tLine 1\r\n\t\tPress 1\r\n"));
    engine->TreeTimerTimer();
    EXPECT_EQ(engine->tree().preOrder().size(), 6) << "no second node on the next run";
}

TEST_F(Alive, ADeviceWhoseNameHoldsAnotherMacTextDoesNotKeepThatDeviceOutOfTheTree)
{
    // B's name contains A's MAC text, so a lookup by label text alone could take B's node for A's.
    startAndReport(MacB, "spare for 0011223344AA");
    engine->TreeTimerTimer();
    startAndReport(MacA, "Boiler-3");
    EXPECT_NE(engine->tree().findDevice("Default", "Default", "spare for 0011223344AA<0011223344BB>"), nullptr)
        << "A's report leaves B's node alone";
    engine->TreeTimerTimer();
    EXPECT_NE(engine->tree().findDevice("Default", "Default", "Boiler-3<0011223344AA>"), nullptr);
    // The Default sub group holds two device nodes, A's and B's.
    EXPECT_EQ(engine->tree().findGroup("Default")->child(0)->childCount(), 2);
    // A new name of A relabels A's node, not B's.
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-4")));
    // A's new name must relabel A's node and leave B's label as it was.
    EXPECT_NE(engine->tree().findDevice("Default", "Default", "Boiler-4<0011223344AA>"), nullptr);
    EXPECT_NE(engine->tree().findDevice("Default", "Default", "spare for 0011223344AA<0011223344BB>"), nullptr);
}
