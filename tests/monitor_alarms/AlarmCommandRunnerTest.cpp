/*
 * Tests for AlarmCommandRunner. Each test builds a runner whose command is the ChildScript's
 * program, followed by a mode word (record, hang, fail, block) and any extra words. It feeds the
 * runner Notifications from notification() and waits with QTest::qWaitFor on the runner's
 * counters, while the runner's log callback appends its lines to log. What each command saw (its
 * arguments, environment and standard input) and the files it left are read back through script,
 * and release() lets blocked commands end.
 */
#include "monitor/alarms/AlarmCommandRunner.h"

#include "monitor/alarms/NotificationText.h"
#include "tests/monitor_alarms/ChildScript.h"
#include "tests/monitor_alarms/QtPrinters.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Every notification has the same device and time. Only DeviceUp and PortUp set up and carry
// downSeconds 42. A port of 0 is matched later against an empty CORVANEL_PORT.
Notification notification(AlarmEvent event, int port = 0)
{
    Notification n;
    n.event = event;
    n.device = {"0011223344AA", "Boiler-3", "Plant", "North", "127.0.1.3"};
    n.port = port;
    n.time = QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12));
    n.up = event == AlarmEvent::DeviceUp || event == AlarmEvent::PortUp;
    if (n.up)
        n.downSeconds = 42;
    return n;
}

class AlarmCommandRunnerTest : public ::testing::Test {
protected:
    // The script's path goes first so the mode word and test arguments follow it. The defaults are
    // a 20 s timeout, 2 commands at once and a queue of 1000.
    std::unique_ptr<AlarmCommandRunner> runner(QStringList args, int timeoutMs = 20000, int parallel = 2, int queue = 1000)
    {
        return std::make_unique<AlarmCommandRunner>(
            AlarmCommandRunner::Options{QStringList{script.path()} + args, timeoutMs, parallel, queue},
            [this](const QString &line) { log << line; });
    }
    // Waits until `n` commands have ended (or could not start).
    static bool waitEnded(AlarmCommandRunner &r, quint64 n, int ms = 20000)
    {
        // finished() reaching n is not enough on its own: running() must also be 0, so no command
        // is still going when the test reads the script's results.
        return QTest::qWaitFor([&] { return r.finished() >= n && r.running() == 0; }, ms);
    }

    ChildScript script;
    QStringList log;
};

TEST_F(AlarmCommandRunnerTest, EveryEventReachesTheCommandInItsEnvironmentAndOnItsStandardInput)
{
    const QList<Notification> all = {notification(AlarmEvent::DeviceDown),    notification(AlarmEvent::DeviceUp),
                                     notification(AlarmEvent::PortDown, 3),   notification(AlarmEvent::PortUp, 3),
                                     notification(AlarmEvent::FlappingStart), notification(AlarmEvent::FlappingEnd),
                                     notification(AlarmEvent::Reminder)};
    // The configured words reach it as they are: no shell reads "$(id)" or "a b".
    auto r = runner({"record", "$(id)", "a b", "*"});
    for (const Notification &n : all)
        r->run(n);
    ASSERT_TRUE(waitEnded(*r, quint64(all.size()))) << log.join('\n').toStdString();

    const QList<ChildScript::Run> runs = script.runs();
    ASSERT_EQ(runs.size(), all.size());
    QStringList events;
    for (const ChildScript::Run &run : runs) {
        EXPECT_EQ(run.args, (QStringList{"record", "$(id)", "a b", "*"}));
        const QString event = run.env.value("CORVANEL_EVENT");
        // The key joins the event name and port, so "port-down" with "03" gives "port-down03",
        // apart from the device events.
        events << event + run.env.value("CORVANEL_PORT");
        const auto expected = std::find_if(all.begin(), all.end(), [&](const Notification &n) {
            // A run is matched to its notification by event name and the port padded to two
            // digits. Port 3 gives "03", and port 0 gives an empty string, which is also what
            // value() returns for an absent variable.
            return alarmEventName(n.event) == event && (n.port ? QStringLiteral("%1").arg(n.port, 2, 10, QLatin1Char('0')) : QString()) == run.env.value("CORVANEL_PORT");
        });
        ASSERT_NE(expected, all.end()) << event.toStdString();
        QHash<QString, QString> expectedEnv;
        for (const auto &[name, value] : NotificationText::environment(*expected))
            expectedEnv.insert(name, value);
        // Presence and value are both checked for every known name, so a variable that should
        // exist for only some events is caught whether it is missing or extra.
        for (const QString &name : NotificationText::environmentNames()) {
            EXPECT_EQ(run.env.contains(name), expectedEnv.contains(name)) << name.toStdString() << " for " << event.toStdString();
            EXPECT_EQ(run.env.value(name), expectedEnv.value(name)) << name.toStdString();
        }
        EXPECT_EQ(run.input, NotificationText::json(*expected));
        EXPECT_TRUE(run.rawInput.endsWith("}\n"));
        EXPECT_TRUE(run.env.contains("PATH")) << "the monitor's own environment is passed on";
    }
    events.sort();
    EXPECT_EQ(events, (QStringList{"device-down", "device-up", "flapping-end", "flapping-start", "port-down03", "port-up03",
                                   "reminder"}));
    EXPECT_EQ(log.filter("Alarm command exit 0.").size(), all.size()) << log.join('\n').toStdString();
}

TEST_F(AlarmCommandRunnerTest, InheritedVariablesOfOurNamesNeverPassForTheNotifications)
{
    // These are set only while the runner is built and unset before the run. The command must see
    // neither of them, whichever moment the runner takes its environment from.
    qputenv("CORVANEL_PORT", "99");
    qputenv("CORVANEL_DOWN_SECONDS", "12345");
    auto r = runner({"record"});
    qunsetenv("CORVANEL_PORT");
    qunsetenv("CORVANEL_DOWN_SECONDS");
    r->run(notification(AlarmEvent::DeviceDown));
    ASSERT_TRUE(waitEnded(*r, 1));
    const QList<ChildScript::Run> runs = script.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].env.contains("CORVANEL_PORT"));
    EXPECT_FALSE(runs[0].env.contains("CORVANEL_DOWN_SECONDS"));
}

TEST_F(AlarmCommandRunnerTest, ACommandThatOutlivesItsTimeIsKilledWithWhatItStarted)
{
    auto r = runner({"hang"}, 300);
    r->run(notification(AlarmEvent::DeviceDown));
    ASSERT_TRUE(waitEnded(*r, 1)) << log.join('\n').toStdString();
    EXPECT_EQ(r->killed(), 1u);
    ASSERT_EQ(log.size(), 1);
    // The 300 ms timeout is logged as 0.3 s, and the stderr part is what hang wrote before it was
    // killed.
    EXPECT_EQ(log[0], "Alarm command killed after 0.3 s. device-down mac=0011223344AA stderr<hanging>");
    // The grandchild it left sleeping was in its process group and is gone too.
    ASSERT_EQ(script.count("grandchild.*"), 1);
    const QString name = QDir(script.folder()).entryList({"grandchild.*"}).first();
    const pid_t grandchild = pid_t(script.read(name).trimmed().toInt());
    ASSERT_GT(grandchild, 0);
    // Signal 0 sends nothing and only tests whether the pid still exists, so kill fails once the
    // grandchild is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(grandchild, 0) != 0; }, 10000)) << "grandchild " << grandchild << " still runs";
}

TEST_F(AlarmCommandRunnerTest, ExitStatusAndTheStartOfStandardErrorGoToTheLog)
{
    auto r = runner({"fail"});
    r->run(notification(AlarmEvent::PortDown, 7));
    ASSERT_TRUE(waitEnded(*r, 1));
    ASSERT_EQ(log.size(), 1);
    const QString expectedStart = "Alarm command exit 3. port-down mac=0011223344AA port=07 stderr<boom: no pager\\nsecond line\\xFFxxx";
    EXPECT_TRUE(log[0].startsWith(expectedStart)) << log[0].toStdString();
    // Only the start: what the command wrote beyond it is read and dropped.
    const QString kept = log[0].mid(log[0].indexOf("stderr<"));
    // The x count is StderrKept minus the bytes written before the run of x, plus 1 for the x of
    // the escape \xFF that stands for the 0xFF byte.
    EXPECT_EQ(kept.count('x'), AlarmCommandRunner::StderrKept - QByteArray("boom: no pager\nsecond line\xff").size() + 1)
        << "the x of \\xFF and the kept part of 2000 x";
    EXPECT_TRUE(log[0].endsWith('>'));
}

TEST_F(AlarmCommandRunnerTest, AtMostParallelRunAndTheQueueIsBoundedWithOverflowCountedAndLogged)
{
    auto r = runner({"block"}, 20000, 2, 2);
    for (int port = 1; port <= 6; ++port)
        r->run(notification(AlarmEvent::PortDown, port));
    // With 2 places and a queue of 2, ports 1 and 2 start, 3 and 4 wait, and 5 and 6 are dropped,
    // each drop logged with the total dropped so far.
    EXPECT_EQ(r->running(), 2);
    EXPECT_EQ(r->queued(), 2);
    EXPECT_EQ(r->dropped(), 2u);
    EXPECT_EQ(log, (QStringList{
                       "Alarm command queue full (2 waiting). Dropped port-down mac=0011223344AA port=05; 1 dropped since start.",
                       "Alarm command queue full (2 waiting). Dropped port-down mac=0011223344AA port=06; 2 dropped since start."}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count("started.*") == 2; }, 20000));
    EXPECT_EQ(r->running(), 2) << "the queued ones wait for a free place";
    script.release();
    // After release, the two queued commands take the freed places, so four end in all and ports
    // 05 and 06 never run.
    ASSERT_TRUE(waitEnded(*r, 4)) << log.join('\n').toStdString();
    EXPECT_EQ(script.count("started.*"), 4);
    QStringList ports;
    for (const ChildScript::Run &run : script.runs())
        ports << run.env.value("CORVANEL_PORT");
    ports.sort();
    EXPECT_EQ(ports, (QStringList{"01", "02", "03", "04"}));
}

TEST_F(AlarmCommandRunnerTest, AProgramThatCannotStartIsLoggedAndTheQueueGoesOn)
{
    // With a single place, device-up is tried only after device-down failed to start, so log[1] is
    // device-up and shows that the queue moved on.
    AlarmCommandRunner r({{script.folder() + "/no-such-program", "x"}, 20000, 1, 10}, [this](const QString &line) { log << line; });
    r.run(notification(AlarmEvent::DeviceDown));
    r.run(notification(AlarmEvent::DeviceUp));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2 && r.running() == 0; }, 20000)) << log.join('\n').toStdString();
    for (const QString &line : log)
        EXPECT_TRUE(line.startsWith("Alarm command could not start. ")) << line.toStdString();
    EXPECT_TRUE(log[1].startsWith("Alarm command could not start. device-up mac=0011223344AA <" + script.folder() + "/no-such-program>"));
}

TEST_F(AlarmCommandRunnerTest, StoppingEndsRunningCommandsAndSaysWhatWasNotRun)
{
    auto r = runner({"block"}, 20000, 1, 10);
    r->run(notification(AlarmEvent::DeviceDown));
    r->run(notification(AlarmEvent::DeviceUp));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count("started.*") == 1; }, 20000));
    // Stopping with one command running and one queued leaves running() at 0 straight after. The
    // queued one is counted in the exit line.
    r->stop();
    EXPECT_EQ(r->running(), 0);
    EXPECT_EQ(log.last(), "Alarm commands not run at exit: 1.");
    r->run(notification(AlarmEvent::Reminder));
    EXPECT_EQ(r->running(), 0) << "nothing starts once stopped";
}

} // namespace
