#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_core/FakeLinks.h"

#include "monitor/core/DeviceTable.h"

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
} // namespace

class Alive : public EngineTest {
protected:
    QStringList errorSounds() { return sound.played.filter("err.wav"); }
};

TEST_F(Alive, SweepQueuesOneAliveRequestPerDeviceWithAnAddress)
{
    startAndReport(MacA, "Boiler-3");
    deviceReceived(1); // the start reply
    sweep();
    EXPECT_EQ(engine->sendQueue().size(), 1);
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
    engine->state().deviceTable.setCell(3, DeviceTable::Mac, MacB);
    sweep();
    EXPECT_EQ(engine->sendQueue().size(), 0);
    EXPECT_TRUE(systemLog().contains("gfSetAliveFail() device, bind info not found mac<0011223344BB>, gubun<NO> "));
}

TEST_F(Alive, AMissCountThatIsNotANumberCountsAsNone)
{
    startAndReport(MacA, "Boiler-3");
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "x");
    sweep();
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "1");
}

TEST_F(Alive, TheWatchdogRestartsATreeUpdateStoppedForSixteenSeconds)
{
    engine->stopTreeUpdate();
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
    engine->closeQuery();
    for (int i = 0; i < 3; ++i)
        engine->CheckTimerTimer();
    EXPECT_FALSE(engine->aliveSweepRunning());
    EXPECT_TRUE(systemLog().contains("Server not active !! "));
}

TEST_F(Alive, SoundNamesNoneBeepAndWaveFiles)
{
    engine->playSound("None");
    engine->playSound("");
    engine->playSound("Beep");
    engine->playSound("alarm.wav");
    EXPECT_EQ(sound.played, (QStringList{"beep:1000:250", "file:" + root.path() + "/Wav/alarm.wav"}));
}

TEST_F(Alive, ScopeAliveRequestQueuesForARecordWithAnAddress)
{
    startAndReport(MacA, "Boiler-3");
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
    QByteArray configText() const override { return "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\nAlive_time=2\r\n"; }
};

TEST_F(AliveJitter, EveryRowGetsItsRequestInEverySweepWhateverTheTimersJitter)
{
    for (int r = 0; r < DeviceTable::MaxRows; ++r) {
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
        const qint64 step = std::min<qint64>(jitter[tick++ % 10], nextCheck - elapsed);
        clock.advanceMs(step);
        elapsed += step;
        if (elapsed == nextCheck) {
            nextCheck += 1000;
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
        clock.advanceMs(jitter[i % 10]);
        engine->AliveRcvChkTimerTimer();
    }
    collect();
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
    engine->state().sockets.at(199).Mac = MacB;
    engine->state().sockets.at(199).PeerIp = "127.0.0.1";
    engine->state().sockets.at(199).PeerPort = 20199;
    engine->CheckTimerTimer();
    engine->CheckTimerTimer(); // a sweep starts at row 0
    ASSERT_TRUE(engine->aliveSweepRunning());
    engine->AliveRcvChkTimerTimer(); // row 0 only: the timer stalls
    EXPECT_EQ(engine->sendQueue().size(), 1);
    engine->CheckTimerTimer();
    engine->CheckTimerTimer(); // the next sweep is due
    EXPECT_EQ(engine->sendQueue().size(), 2) << "row 199 got its request before the new sweep began";
    EXPECT_EQ(cell(199, DeviceTable::AliveMissCount), "1");
    EXPECT_TRUE(engine->aliveSweepRunning());
}
