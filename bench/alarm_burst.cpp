// Measures what alarm notifications cost the datagram path when a whole site fails:
// 200 devices reporting to the in-process engine fall silent together and fail in
// the same alive sweep, while a probe device keeps sending a counters report every
// millisecond whose first counter carries the time it was sent. How late each
// report reaches the engine's handling is the datagram path's delay.
//
// First, the cost of a port status report that changes ports, in-process, with and
// without the notifier. Then two runs in one process, each on a fresh root folder:
//   baseline  the engine alone;
//   alarms    the engine with the alarm notifier: a slow command (sleep 5, two at a
//             time, the rest queued) and a slow webhook (a receiver on its own thread
//             that answers each post after 3 s).
//
//   build/bin/alarm_burst [--devices N] [--after S] [--command-seconds S] [--webhook-ms MS]
//
// Everything goes to 127.0.0.1.
#include "bench/DeviceFrames.h"
#include "bench/Figures.h"
#include "common/Clock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/alarms/AlarmNotifier.h"
#include "monitor/core/Engine.h"
#include "monitor/organisation/Monitor.h"
#include "tests/support/HttpReceiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The probe: a device number none of the failing ones has.
constexpr int Probe = 999;

qint64 microsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A webhook receiver that takes its time, on a thread of its own so its work is not
// the engine's.
class SlowReceiverThread : public QThread {
public:
    explicit SlowReceiverThread(int delayMs) : m_delayMs(delayMs) {}
    std::atomic<quint16> port{0};
    std::atomic<int> posts{0};

protected:
    void run() override
    {
        HttpReceiver receiver;
        receiver.setDefault({200, {}, m_delayMs, false});
        port = receiver.port();
        QTimer count;
        connect(&count, &QTimer::timeout, [&] { posts = int(receiver.requests().size()); });
        count.start(100);
        exec();
    }

private:
    int m_delayMs;
};

// The application, timing every event it hands to an object on the main thread, so
// a run can say which handler held the datagram path up longest.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++depth;
        const qint64 start = microsNow();
        const bool handled = QCoreApplication::notify(receiver, event);
        const double ms = double(microsNow() - start) / 1000.0;
        --depth;
        if (recording && ms > slowestMs) {
            slowestMs = ms;
            slowest = QStringLiteral("%1 event %2").arg(QLatin1String(receiver->metaObject()->className())).arg(int(event->type()));
            if (const auto *timer = qobject_cast<QTimer *>(receiver))
                slowest += QStringLiteral(", a %1 ms timer").arg(timer->interval());
        }
        return handled;
    }
    void startRecording()
    {
        slowestMs = 0;
        slowest.clear();
        recording = true;
    }
    bool recording = false;
    int depth = 0;
    double slowestMs = 0;
    QString slowest;
};

struct Options {
    int devices = 200;
    int afterSeconds = 8;
    int commandSeconds = 5;
    int webhookMs = 3000;
};

struct RunResult {
    Figures delay;
    Figures notifierMs; // the notifier's own time per failure it hears
    double slowestEventMs = 0;
    QString slowestEvent;
    int failed = 0;
    double failSpreadMs = 0;
    quint64 told = 0;
    quint64 commandsEnded = 0;
    int commandsWaiting = 0;
    quint64 commandsDropped = 0;
    quint64 webhookDelivered = 0;
    int webhookUndelivered = 0;
};

RunResult runOnce(const Options &o, bool withAlarms, quint16 webhookPort)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("Cfg");
    quint16 serverPort = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        serverPort = probe.localPort();
    }
    QByteArray config = "[Config]\r\nserver_port=" + QByteArray::number(serverPort) + "\r\nAlive_time=2\r\n[Log]\r\nDeviceLog=1\r\n";
    if (withAlarms)
        config += "[Alarm]\r\ncommand=/bin/sleep " + QByteArray::number(o.commandSeconds) + "\r\nwebhook=http://127.0.0.1:" +
                  QByteArray::number(webhookPort) + "/hook\r\n";
    QFile file(root.filePath("Cfg/Config.ini"));
    file.open(QIODevice::WriteOnly);
    file.write(config);
    file.close();

    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    Monitor monitor(MonitorPaths::fromRoot(root.path()), SystemClock::instance(), sound, prompter);
    Engine &engine = monitor.engine();
    engine.startUp();
    if (!engine.StartTimerTimer()) {
        std::fprintf(stderr, "alarm_burst: cannot open UDP port %u\n", serverPort);
        std::exit(1);
    }
    // Slots run in the order they were connected: the time between one connected
    // before the notifier and one after it is the notifier's.
    qint64 beforeNotifier = 0;
    std::vector<double> notifierMs;
    QObject::connect(&engine, &Engine::deviceStateChanged, &engine, [&] { beforeNotifier = microsNow(); });
    std::unique_ptr<AlarmNotifier> alarms;
    if (withAlarms) {
        QStringList problems;
        alarms = std::make_unique<AlarmNotifier>(engine, AlarmSettings::readFile(engine.paths().settingsFile, &problems),
                                                 SystemClock::instance());
        alarms->start(problems);
    }
    QObject::connect(&engine, &Engine::deviceStateChanged, &engine,
                     [&] { notifierMs.push_back(double(microsNow() - beforeNotifier) / 1000.0); });

    // The devices report from their own sockets, so the engine polls them there.
    std::vector<std::unique_ptr<QUdpSocket>> devices;
    for (int d = 0; d < o.devices; ++d) {
        auto s = std::make_unique<QUdpSocket>();
        s->bind(QHostAddress::LocalHost, 0);
        s->writeDatagram(benchFrame(d, 0xFF, 0, {}), QHostAddress::LocalHost, serverPort);
        s->writeDatagram(benchFrame(d, 0x10, 0, benchDeviceInfo(d)), QHostAddress::LocalHost, serverPort);
        devices.push_back(std::move(s));
    }
    const QString probeMac = QString::fromLatin1(benchMac(Probe).toHex().toUpper());

    RunResult result;
    std::vector<double> delays;
    bool measuring = false;
    QObject::connect(&engine, &Engine::countersReported, &engine,
                     [&](const QString &mac, int, const PortCounters &counters) {
                         if (!measuring || mac != probeMac)
                             return;
                         const quint32 sent = counters.values[PortCounters::TransmitBytes];
                         const quint32 now = quint32(microsNow());
                         delays.push_back(double(quint32(now - sent)) / 1000.0);
                     });
    QElapsedTimer firstFailure;
    int up = 0;
    QObject::connect(&engine, &Engine::deviceStateChanged, &engine, [&](const QString &, bool isUp, const QDateTime &) {
        if (isUp) {
            ++up;
            return;
        }
        if (result.failed++ == 0)
            firstFailure.start();
        else
            result.failSpreadMs = double(firstFailure.nsecsElapsed()) / 1e6;
    });

    // The probe: start packet and information, then a counters report every millisecond.
    std::atomic<bool> stop{false};
    std::thread probe([&] {
        QUdpSocket s;
        s.bind(QHostAddress::LocalHost, 0);
        s.writeDatagram(benchFrame(Probe, 0xFF, 0, {}), QHostAddress::LocalHost, serverPort);
        s.writeDatagram(benchFrame(Probe, 0x10, 0, benchDeviceInfo(Probe)), QHostAddress::LocalHost, serverPort);
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            const QByteArray counters = benchCounters(quint32(microsNow()), 0, 0, 0, 0);
            s.writeDatagram(benchFrame(Probe, 0x72, 1, counters), QHostAddress::LocalHost, serverPort);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    QElapsedTimer wall;
    wall.start();
    auto runFor = [&](const std::function<bool()> &done, int limitMs) {
        while (!done() && wall.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    runFor([&] { return up == o.devices + 1; }, 10000);
    runFor([&] { return false; }, wall.elapsed() + 500);
    measuring = true;
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    timed->startRecording();
    // Silent from the start: three sweeps of 2 s later every device fails.
    runFor([&] { return result.failed >= o.devices; }, wall.elapsed() + 30000);
    const qint64 failedAt = wall.elapsed();
    runFor([&] { return false; }, failedAt + o.afterSeconds * 1000);
    measuring = false;
    timed->recording = false;
    result.slowestEventMs = timed->slowestMs;
    result.slowestEvent = timed->slowest;
    stop = true;
    probe.join();

    result.delay = figures(std::move(delays));
    result.notifierMs = figures(std::move(notifierMs));
    if (alarms) {
        result.told = alarms->notificationsTold();
        result.commandsEnded = alarms->commands().finished();
        result.commandsWaiting = alarms->commands().queued() + alarms->commands().running();
        result.commandsDropped = alarms->commands().dropped();
        result.webhookDelivered = alarms->webhook().delivered();
        result.webhookUndelivered = alarms->webhook().undelivered();
    }
    engine.shutdown();
    return result;
}

// The engine's cost per datagram, handed over in-process, for port status reports
// of 200 devices that are up, each report closing or connecting four ports, with
// or without the notifier listening (journal only: no command, no webhook).
double microsPerPortReport(int devices, bool withAlarms)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("Cfg");
    QFile file(root.filePath("Cfg/Config.ini"));
    file.open(QIODevice::WriteOnly);
    file.write("[Config]\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n");
    file.close();
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    Monitor monitor(MonitorPaths::fromRoot(root.path()), SystemClock::instance(), sound, prompter);
    Engine &engine = monitor.engine();
    engine.startUp();
    std::unique_ptr<AlarmNotifier> alarms;
    if (withAlarms) {
        alarms = std::make_unique<AlarmNotifier>(engine, AlarmSettings{}, SystemClock::instance());
        alarms->start();
    }
    for (int d = 0; d < devices; ++d) {
        engine.handleDatagram(benchFrame(d, 0xFF, 0, {}), "127.0.0.1", 9);
        engine.handleDatagram(benchFrame(d, 0x10, 0, benchDeviceInfo(d)), "127.0.0.1", 9);
    }
    QList<QByteArray> reports;
    for (int round = 0; round < 2; ++round) {
        QByteArray states(16, char(2));
        for (int p = 0; p < 4; ++p)
            states[p] = char(round == 0 ? 1 : 2);
        for (int d = 0; d < devices; ++d)
            reports << benchFrame(d, 0x30, 0, states);
    }
    // The first two rounds only set where the ports stand.
    for (const QByteArray &r : reports)
        engine.handleDatagram(r, "127.0.0.1", 9);
    const int rounds = 50;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        for (const QByteArray &r : reports)
            engine.handleDatagram(r, "127.0.0.1", 9);
    const double micros = double(t.nsecsElapsed()) / 1000.0 / double(rounds * reports.size());
    engine.shutdown();
    return micros;
}

void print(const char *name, const RunResult &r)
{
    std::printf("%-9s probe reports %6zu  delay median %6.3f ms  p99 %6.3f ms  worst %7.3f ms   %d devices failed within %.0f ms;"
                "  per failure, listeners after the engine: median %.3f ms, worst %.3f ms\n",
                name, r.delay.count, r.delay.median, r.delay.p99, r.delay.worst, r.failed, r.failSpreadMs, r.notifierMs.median,
                r.notifierMs.worst);
    std::printf("%-9s slowest event handled on the engine's thread: %.3f ms (%s)\n", name, r.slowestEventMs,
                qPrintable(r.slowestEvent));
}

const char *usage =
    "alarm_burst [--devices N] [--after S] [--command-seconds S] [--webhook-ms MS]\n"
    "  N devices (default 200) fail at once; the probe's delay is measured until S s\n"
    "  (default 8) after the failures, without alarms and then with a command that\n"
    "  sleeps (default 5 s) and a webhook that answers after MS ms (default 3000).\n";

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        bool ok = false;
        const int value = args.value(i + 1).toInt(&ok);
        if (args[i] == "--devices")
            o.devices = value, ok = ok && value >= 1 && value <= 200;
        else if (args[i] == "--after")
            o.afterSeconds = value, ok = ok && value >= 1;
        else if (args[i] == "--command-seconds")
            o.commandSeconds = value, ok = ok && value >= 0;
        else if (args[i] == "--webhook-ms")
            o.webhookMs = value, ok = ok && value >= 0;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        ++i;
    }

    SlowReceiverThread receiver(o.webhookMs);
    receiver.start();
    while (receiver.port == 0)
        QThread::yieldCurrentThread();

    // Alternated three times; the best of each, as other processes share the cores.
    double plainMicros = 1e9;
    double alarmMicros = 1e9;
    for (int i = 0; i < 3; ++i) {
        plainMicros = std::min(plainMicros, microsPerPortReport(o.devices, false));
        alarmMicros = std::min(alarmMicros, microsPerPortReport(o.devices, true));
    }
    std::printf("port churn: engine alone %.1f us per port status report (4 ports changing), with the notifier %.1f us "
                "(best of 3 each)\n",
                plainMicros, alarmMicros);
    const RunResult baseline = runOnce(o, false, receiver.port);
    const RunResult alarms = runOnce(o, true, receiver.port);
    print("baseline", baseline);
    print("alarms", alarms);
    std::printf("alarms: %llu notifications told; commands %llu ended, %d running or waiting, %llu dropped; "
                "webhook %llu delivered, %d undelivered, %d posts received\n",
                (unsigned long long)alarms.told, (unsigned long long)alarms.commandsEnded, alarms.commandsWaiting,
                (unsigned long long)alarms.commandsDropped, (unsigned long long)alarms.webhookDelivered,
                alarms.webhookUndelivered, receiver.posts.load());
    std::printf("worst delay with alarms %.3f ms (target under 10 ms), baseline %.3f ms\n", alarms.delay.worst,
                baseline.delay.worst);
    receiver.quit();
    receiver.wait();
    return alarms.delay.worst < 10.0 ? 0 : 1;
}
