#include "monitor/alarms/AlarmNotifier.h"

#include "monitor/alarms/NotificationText.h"
#include "monitor/core/DeviceTable.h"
#include "tests/monitor_alarms/ChildScript.h"
#include "tests/monitor_alarms/QtPrinters.h"
#include "tests/monitor_core/EngineFixture.h"
#include "tests/support/HttpReceiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";

// The engine on a scratch root with the notifier beside it, as the monitor runs them:
// the alarm command is a real script, the webhook a real HTTP receiver on loopback.
class AlarmNotifierTest : public EngineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(receiver.listening());
        EngineTest::SetUp();
        makeNotifier();
    }
    void TearDown() override
    {
        notifier.reset();
        EngineTest::TearDown();
    }

    QByteArray configText() const override
    {
        return EngineTest::configText() + "[Alarm]\r\ncommand='" + script.path().toUtf8() + "' record\r\nwebhook=" +
               receiver.url().toUtf8() + "\r\n" + alarmLines;
    }

    void makeNotifier()
    {
        QStringList problems;
        AlarmSettings settings = AlarmSettings::readFile(engine->paths().settingsFile, &problems);
        notifier = std::make_unique<AlarmNotifier>(*engine, settings, clock);
        notifier->journalEcho = [this](const QString &line) { echoed << line; };
        notifier->start(problems);
    }

    // A fresh monitor whose Config.ini has these lines in its [Alarm] section too.
    void reconfigure(const QByteArray &lines)
    {
        notifier.reset();
        engine->shutdown();
        engine.reset();
        alarmLines = lines;
        root.write("Cfg/Config.ini", configText());
        makeEngine();
        makeNotifier();
    }

    // The monitor stops and starts again on the same root folder.
    void restartMonitor()
    {
        engine->shutdown(); // the notifier hears it and saves its files
        notifier.reset();
        engine.reset();
        makeEngine();
        makeNotifier();
    }

    // One alive sweep over every row, as the check timer starts it.
    void sweep()
    {
        for (int i = 0; i < 20 && !engine->aliveSweepRunning(); ++i)
            engine->CheckTimerTimer();
        while (engine->aliveSweepRunning())
            engine->AliveRcvChkTimerTimer();
    }
    // Three sweeps without an answer: every silent device fails.
    void silence()
    {
        clock.advanceMs(1000);
        for (int i = 0; i < 3; ++i)
            sweep();
    }
    void info(const char *mac, const QByteArray &name) { receive(deviceFrame(macBytes(mac), 0x10, 0, deviceInfoText(name))); }
    void ports(const char *mac, std::initializer_list<int> states)
    {
        QByteArray payload(16, '\0');
        int i = 0;
        for (int s : states)
            payload[i++] = char(s);
        receive(deviceFrame(macBytes(mac), 0x30, 0, payload));
    }

    // The events the command ran for, sorted, as "event" or "event port".
    QStringList commandEvents() const
    {
        QStringList out;
        for (const ChildScript::Run &run : script.runs())
            out << (run.env.value("CORVANEL_EVENT") + ' ' + run.env.value("CORVANEL_PORT")).trimmed();
        out.sort();
        return out;
    }
    bool waitCommands(int n) { return QTest::qWaitFor([&] { return notifier->commands().finished() >= quint64(n) && notifier->commands().running() == 0; }, 20000); }
    bool waitDelivered(int n) { return QTest::qWaitFor([&] { return notifier->webhook().delivered() >= quint64(n); }, 20000); }
    QStringList journal() { return systemLog().split("\r\n").filter("]corvanel alarm "); }
    QStringList webhookAlertNames() const
    {
        QStringList out;
        for (const HttpReceiver::Request &r : receiver.requests()) {
            const QJsonObject p = QJsonDocument::fromJson(r.body).object();
            QStringList alerts;
            for (const QJsonValue &a : p.value("alerts").toArray())
                alerts << a.toObject().value("status").toString() + ':' +
                              a.toObject().value("labels").toObject().value("alertname").toString();
            out << alerts.join('+');
        }
        return out;
    }

    ChildScript script;
    HttpReceiver receiver;
    QByteArray alarmLines;
    std::unique_ptr<AlarmNotifier> notifier;
    QStringList echoed;
};

TEST_F(AlarmNotifierTest, EveryKindOfEventReachesTheJournalTheCommandAndTheWebhook)
{
    reconfigure("repeat_minutes=1\r\n");

    startAndReport(MacA, "Boiler-3");
    ports(MacA, {2, 2});      // the first report after it came up: where the ports stand
    ports(MacA, {1, 2});      // port-down 01
    ports(MacA, {2, 2});      // port-up 01
    silence();                // device-down
    clock.advanceMs(60000);
    notifier->pollDue();      // reminder
    info(MacA, "Boiler-3");   // device-up
    clock.advanceMs(10000);
    silence();                // a second failure 10 s later: flapping-start
    clock.advanceMs(16 * 60000);
    notifier->pollDue();      // flapping-end, still down

    const QStringList expected = {"port-down 01", "port-up 01", "device-down", "reminder", "device-up", "flapping-start",
                                  "flapping-end"};
    ASSERT_TRUE(waitCommands(int(expected.size()))) << commandEvents().join(", ").toStdString();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(commandEvents(), sorted);

    const QStringList lines = journal();
    ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(R"(corvanel alarm port-down mac=0011223344AA name="Boiler-3<0011223344AA>" port=01 )"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[3].endsWith(R"(corvanel alarm reminder mac=0011223344AA name="Boiler-3<0011223344AA>" down_seconds=60 )"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains("device-up") && lines[4].contains("down_seconds=60")) << lines[4].toStdString();
    EXPECT_TRUE(lines[6].contains("flapping-end") && lines[6].contains("state=down")) << lines[6].toStdString();
    EXPECT_EQ(echoed.size(), expected.size()) << "the headless monitor prints each line too";

    ASSERT_TRUE(waitDelivered(int(expected.size())));
    // Posts of the device and of its port go side by side; each one's own come in order.
    QStringList posted = webhookAlertNames();
    EXPECT_LT(posted.indexOf("firing:CorvanelPortDown"), posted.indexOf("resolved:CorvanelPortDown"));
    posted.sort();
    EXPECT_EQ(posted, (QStringList{"firing:CorvanelDeviceDown", "firing:CorvanelDeviceDown", "firing:CorvanelDeviceFlapping",
                                   "firing:CorvanelPortDown", "resolved:CorvanelDeviceDown",
                                   "resolved:CorvanelDeviceFlapping+firing:CorvanelDeviceDown", "resolved:CorvanelPortDown"}));
    // The event log still has every failure: the notifier only listens.
    EXPECT_EQ(eventLog().count("System Connect Failed"), 2);
}

struct Hostile {
    const char *name;
    QByteArray sent; // the name in the device's information
};

class AlarmNotifierHostileNames : public AlarmNotifierTest {};

TEST_F(AlarmNotifierHostileNames, ArriveAsPlainDataInEveryChannel)
{
    const QString marker = root.file("pwned");
    const QList<Hostile> names = {
        {"Quotes", R"(Boiler "3" 'x')"},
        {"CommandSubstitution", "$(touch " + marker.toUtf8() + ") `touch " + marker.toUtf8() + "`"},
        {"LineBreaks", "Kiln\r\nfake: line"},
        {"InvalidUtf8", "Kiln\xff\xfe-2"},
        {"Backslash", R"(C:\dev\"x)"},
    };
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray mac = QByteArray("0011223344") + QByteArray::number(0xA0 + i, 16).toUpper();
        startAndReport(mac.constData(), names[i].sent);
    }
    // A label the operator gave in the tree may hold anything, a line break too.
    engine->setDeviceLabel(0, "Boiler\n\"3\"");
    silence();
    ASSERT_TRUE(waitCommands(int(names.size())));
    const QList<ChildScript::Run> runs = script.runs();
    ASSERT_EQ(runs.size(), names.size());
    for (const ChildScript::Run &run : runs) {
        const QString mac = run.env.value("CORVANEL_MAC");
        const std::optional<Engine::DeviceFacts> facts = engine->deviceFacts(mac);
        ASSERT_TRUE(facts.has_value()) << mac.toStdString();
        EXPECT_EQ(run.env.value("CORVANEL_NAME"), facts->displayName) << mac.toStdString();
        EXPECT_EQ(run.input.value("name").toString(), facts->displayName) << mac.toStdString();
        EXPECT_EQ(run.args, QStringList{"record"});
    }
    EXPECT_FALSE(QFile::exists(marker)) << "nothing in a name was ever run";
    const QStringList lines = journal();
    ASSERT_EQ(lines.size(), names.size());
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains("corvanel alarm device-down mac=0011223344A")) << line.toStdString();
    EXPECT_TRUE(lines[0].contains(R"(name="Boiler\n\"3\"")")) << lines[0].toStdString();
    ASSERT_TRUE(waitDelivered(int(names.size())));
    for (const HttpReceiver::Request &r : receiver.requests()) {
        const QJsonObject labels = QJsonDocument::fromJson(r.body).object().value("alerts").toArray().at(0).toObject().value("labels").toObject();
        EXPECT_EQ(labels.value("name").toString(), engine->deviceFacts(labels.value("mac").toString())->displayName);
    }
}

TEST_F(AlarmNotifierTest, GraceRemindersAndDowntimeThroughTheEngine)
{
    reconfigure("down_delay_seconds=30\r\nrepeat_minutes=5\r\n");
    startAndReport(MacA, "Boiler-3");
    silence();
    clock.advanceMs(20000);
    notifier->pollDue();
    info(MacA, "Boiler-3"); // back within the grace: nothing at all
    EXPECT_EQ(notifier->notificationsTold(), 0u);

    clock.advanceMs(20 * 60000); // well apart, not flapping
    silence();
    const QDateTime failed = clock.now();
    EXPECT_EQ(notifier->nextPoll(), failed.addSecs(30));
    clock.advanceMs(30000);
    notifier->pollDue();
    EXPECT_EQ(journal().size(), 1);
    clock.advanceMs(5 * 60000);
    notifier->pollDue();
    clock.advanceMs(90000);
    info(MacA, "Boiler-3");
    ASSERT_TRUE(waitCommands(3));
    EXPECT_EQ(commandEvents(), (QStringList{"device-down", "device-up", "reminder"}));
    for (const ChildScript::Run &run : script.runs()) {
        const QString event = run.env.value("CORVANEL_EVENT");
        if (event == "device-up") {
            EXPECT_EQ(run.env.value("CORVANEL_DOWN_SECONDS"), QString::number(30 + 300 + 90));
        } else if (event == "reminder") {
            EXPECT_EQ(run.env.value("CORVANEL_DOWN_SECONDS"), "330");
        } else {
            EXPECT_EQ(run.env.value("CORVANEL_TIME"), NotificationText::isoTime(failed)) << "dated when it failed";
        }
    }
}

TEST_F(AlarmNotifierTest, ANotificationPendingAcrossARestartIsDeliveredAfterIt)
{
    receiver.setDefault({503});
    startAndReport(MacA, "Boiler-3");
    silence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.requests().size() == 1 && receiver.requests()[0].answeredWith == 503; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->webhook().undelivered() == 1 && notifier->webhook().onTheirWay() == 0; }, 20000));

    receiver.setDefault({200});
    restartMonitor();
    ASSERT_TRUE(waitDelivered(1));
    ASSERT_EQ(receiver.requests().size(), 2);
    EXPECT_EQ(receiver.requests()[1].body, receiver.requests()[0].body);
    EXPECT_EQ(receiver.answered(200), 1);

    // The failure itself was kept too: the device's recovery after the restart is told, with its downtime.
    clock.advanceMs(120000);
    info(MacA, "Boiler-3");
    ASSERT_TRUE(waitDelivered(2));
    const QJsonObject up = QJsonDocument::fromJson(receiver.requests().last().body).object();
    EXPECT_EQ(up.value("status").toString(), "resolved");
    EXPECT_EQ(up.value("alerts").toArray().at(0).toObject().value("annotations").toObject().value("down_seconds").toString(), "120");
}

TEST_F(AlarmNotifierTest, APortsFailureWaitsForItsDeviceAndTheDeviceSaysItAll)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Pump");
    ports(MacA, {2, 2});
    ports(MacB, {2, 2});
    ports(MacA, {1, 2}); // port-down 01 of A
    silence();            // both fail
    // A's failure closes A's port alert in its own notification.
    info(MacA, "Boiler-3");
    ports(MacA, {2, 1}); // first report after its recovery: no news
    ports(MacA, {2, 2}); // port 2 connects: its failure was never told
    ASSERT_TRUE(waitDelivered(4));
    EXPECT_EQ(journal().size(), 4) << journal().join('\n').toStdString();
    QStringList names = webhookAlertNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"firing:CorvanelDeviceDown", "firing:CorvanelDeviceDown+resolved:CorvanelPortDown",
                                  "firing:CorvanelPortDown", "resolved:CorvanelDeviceDown"}));
    // The event log still has every port line: the notifier only listens.
    EXPECT_EQ(eventLog().count("port 02  Connect Closed"), 1);
}

// A port status report may change all sixteen ports; the next due time is worked out
// once for the run, and is the one each change alone would have given.
TEST_F(AlarmNotifierTest, ARunOfPortChangesSchedulesThePollForTheFirstDueTime)
{
    reconfigure("down_delay_seconds=30\r\n");
    startAndReport(MacA, "Boiler-3");
    ports(MacA, {2, 2, 2, 2});
    const QDateTime first = clock.now();
    ports(MacA, {1, 1, 2, 2});
    clock.advanceMs(5000);
    ports(MacA, {1, 1, 1, 1});
    EXPECT_EQ(notifier->nextPoll(), first.addSecs(30)) << "ports 01 and 02 are due first";
    clock.advanceMs(25000);
    notifier->pollDue();
    EXPECT_EQ(notifier->nextPoll(), first.addSecs(35)) << "then ports 03 and 04";
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2; }, 20000)) << journal().join('\n').toStdString();
}

TEST_F(AlarmNotifierTest, InvalidSettingsAreLoggedAtStartAndTheDefaultsUsed)
{
    reconfigure("command_timeout=soon\r\nflap_low_percent=40\r\n");
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("Alarm setting not valid: command_timeout=<soon>, a whole number of seconds from 1 to 3600 expected; 10 used."));
    EXPECT_TRUE(log.contains("Alarm setting not valid: flap_low_percent=<40>, less than flap_high_percent (30) expected; 15 used."));
    EXPECT_TRUE(log.contains("Alarm notifications: journal, command <" + script.path() + "> (10 s, 2 at once), webhook <http://127.0.0.1:"));
    EXPECT_EQ(notifier->settings().commandTimeoutSeconds, 10);
}

TEST_F(AlarmNotifierTest, ADeviceThatFailedWhileTheMonitorWasStoppedIsToldAMinuteAfterTheStart)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Pump");
    restartMonitor();
    // B speaks after the restart (its information comes later); A stays silent.
    receive(deviceFrame(macBytes(MacB), 0x30, 0, QByteArray(16, '\0')));
    clock.advanceMs(60000);
    notifier->checkSilentSinceStart();
    ASSERT_EQ(journal().size(), 1) << journal().join('\n').toStdString();
    EXPECT_TRUE(journal()[0].contains("corvanel alarm device-down mac=0011223344AA ")) << journal()[0].toStdString();
    info(MacB, "Pump");
    clock.advanceMs(30000);
    info(MacA, "Boiler-3");
    ASSERT_EQ(journal().size(), 2);
    EXPECT_TRUE(journal()[1].contains("device-up mac=0011223344AA") && journal()[1].contains("down_seconds=30"))
        << journal()[1].toStdString();
}

} // namespace
