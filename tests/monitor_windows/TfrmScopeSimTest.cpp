#include "monitor/diagnostics/windows/TfrmScope.h"

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/Engine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

namespace {
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
} // namespace

// The scope against the simulator, all on loopback: the device is heard, the scope
// starts it, and its traffic shows on the Tx and Rx rows.
TEST(ScopeWithSimulator, ShowsLiveTrafficAndStopsIt)
{
    TempDir dir;
    const quint16 port = freeUdpPort();
    dir.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=3\r\n").arg(port).toUtf8());
    FakeClock clock{QDateTime::currentDateTime()};
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    Engine engine(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
    engine.startUp();
    engine.StartTimer.stop();
    ASSERT_TRUE(engine.StartTimerTimer());

    QProcess sim;
    sim.setProgram(TEST_BINARY_DIR "/calderbeam-sim");
    sim.setArguments({"--devices", "1", "--same-address", "--monitor", QStringLiteral("127.0.0.1:%1").arg(port),
                      "--scope-interval", "50", "--info-interval", "0", "--tool-port",
                      QString::number(freeUdpPort())});
    sim.start();
    ASSERT_TRUE(sim.waitForStarted());

    const QString mac = "02CB00000001";
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.sockets.find(mac) >= 0; }, 10000)) << "the device was heard";
    TfrmScope *scope = TfrmScope::open(engine, prompter, nullptr, mac, engine.sockets.find(mac), "Scope sim/01", "01");
    ASSERT_TRUE(scope);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope->sButton1->isEnabled(); }, 5000));
    scope->sButton1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scope->layout.row(0).isEmpty() && !scope->layout.row(1).isEmpty(); },
                                10000))
        << "traffic on both the Tx and the Rx rows";
    // "READ" as hex text: what the simulated terminal sends.
    EXPECT_TRUE(scope->layout.row(0).contains("52454144")) << scope->layout.row(0).toStdString();

    scope->close();
    EXPECT_EQ(engine.openScopeWindows, 0);
    // After the stop request has gone out, the device sends no more scope data.
    QTest::qWait(500);
    const quint64 settled = engine.counters().received;
    QTest::qWait(500);
    // 40 scope datagrams a second while running; reports and alive answers are far fewer.
    EXPECT_LT(engine.counters().received - settled, 10u) << "only reports and alive answers, no scope stream";

    sim.write("quit\n");
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
        sim.kill();
    engine.shutdown();
}
