#include "monitor/diagnostics/windows/TfrmScope.h"

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/Engine.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include <memory>

// The scope against the simulator, all on loopback: the device is heard, the scope
// starts it, and its traffic shows on the Tx and Rx rows.
TEST(ScopeWithSimulator, ShowsLiveTrafficAndStopsIt)
{
    TempDir dir;
    FakeClock clock{QDateTime::currentDateTime()};
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    // The server takes its port from Config.ini and refuses port 0: should another test
    // take the chosen port before it binds, another is tried.
    std::unique_ptr<Engine> running;
    quint16 port = 0;
    for (int attempt = 0; attempt < e2e::MonitorPortAttempts && !running; ++attempt) {
        port = e2e::candidateMonitorPort();
        dir.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=3\r\n").arg(port).toUtf8());
        prompter.clear();
        running = std::make_unique<Engine>(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
        running->startUp();
        running->cancelServerOpen();
        if (!running->StartTimerTimer())
            running.reset();
    }
    ASSERT_TRUE(running) << "the server opened no port";
    Engine &engine = *running;

    QProcess sim;
    sim.setProgram(TEST_BINARY_DIR "/calderbeam-sim");
    sim.setArguments({"--devices", "1", "--same-address", "--monitor", QStringLiteral("127.0.0.1:%1").arg(port),
                      "--scope-interval", "50", "--info-interval", "0", "--tool-port", "0",
                      "--verbose"});
    sim.start();
    ASSERT_TRUE(sim.waitForStarted());

    const QString mac = "02CB00000001";
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.sockets().find(mac) >= 0; }, 10000)) << "the device was heard";
    TfrmScope *scope = TfrmScope::open(engine, prompter, nullptr, mac, engine.sockets().find(mac), "Scope sim/01", "01");
    ASSERT_TRUE(scope);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope->sButton1->isEnabled(); }, 5000));
    scope->sButton1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scope->layout.row(0).isEmpty() && !scope->layout.row(1).isEmpty(); },
                                10000))
        << "traffic on both the Tx and the Rx rows";
    // "READ" as hex text: what the simulated terminal sends.
    EXPECT_TRUE(scope->layout.row(0).contains("52454144")) << scope->layout.row(0).toStdString();

    scope->close();
    EXPECT_EQ(engine.openScopeWindows(), 0);
    // The device says when the stop request reached it; after that it sends no more scope data.
    QByteArray simOutput;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            simOutput += sim.readAllStandardOutput();
            return simOutput.contains("scope stopped on port 1");
        },
        10000))
        << simOutput.toStdString();
    const quint64 settled = engine.counters().received;
    // 40 scope datagrams a second while running; reports and alive answers are far fewer. That
    // nothing comes can only be seen over a stretch of time: half a second, cut short by a stream.
    EXPECT_FALSE(QTest::qWaitFor([&] { return engine.counters().received - settled >= 10u; }, 500))
        << "only reports and alive answers, no scope stream";

    sim.write("quit\n");
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
        sim.kill();
    engine.shutdown();
}
