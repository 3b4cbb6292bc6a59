// Feeds the scope window (offscreen) with scope datagrams over loopback UDP while a
// capture runs, and measures whether the display keeps up and the GUI stays
// responsive. The figures stand next to a baseline measured in the same run.
//
//   build/bin/scope_display [--rate R] [--seconds S] [--baseline S]
//
// Defaults: 2,000 datagrams a second for 60 s, half sent (0x71) and half received
// (0x70) data, 16 to 200 data bytes each. Phases:
//   1. baseline: the same window and engine, the scope stopped, no traffic: the worst
//      delay of a 10 ms timer (the limit of this machine's event loop);
//   2. load: the scope running with a capture, a sender thread offering R datagrams a
//      second to the monitor's UDP port.
// Reported: datagrams sent, received and laid out; display ticks, the largest queue
// before a tick and after it (0 means the display was never more than one tick
// behind); the worst and 99.9th-percentile delay of the 10 ms timer; VmRSS after
// the first 5 s and at the end; the capture's size and how long its save and sort took.
#include "bench/ProcessMemory.h"
#include "bench/TimerDelays.h"
#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/Engine.h"
#include "monitor/diagnostics/windows/TfrmScope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {
const QByteArray macBytes = QByteArray::fromHex("02CB000000AA");
const QString macText = "02CB000000AA";

QByteArray frame(quint8 command, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append(macBytes);
    d.append(char(command));
    d.append(char(1));
    d.append(char(payload.size() & 0xFF));
    d.append(char((payload.size() >> 8) & 0xFF));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

// The worst delays of a 10 ms timer while the event loop runs for `ms`.
struct Latency {
    double worst = 0;
    double p999 = 0;
    int samples = 0;
};
Latency measureLatency(int ms, const std::function<void(qint64 elapsedMs)> &each = {})
{
    std::vector<double> delays = timerDelays(ms, each);
    Latency out;
    out.samples = int(delays.size());
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        out.worst = delays.back();
        out.p999 = delays[size_t(double(delays.size() - 1) * 0.999)];
    }
    return out;
}

int argument(const QStringList &args, const QString &name, int fallback)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rate = argument(args, "--rate", 2000);
    const int seconds = argument(args, "--seconds", 60);
    const int baselineSeconds = argument(args, "--baseline", 10);

    QTemporaryDir root;
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const quint16 port = probe.localPort();
    probe.close();
    {
        QDir().mkpath(root.filePath("Cfg"));
        QFile config(root.filePath("Cfg/Config.ini"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("[Config]\r\nserver_port=%1\r\nscope_width=818\r\n").arg(port).toUtf8());
    }
    FakeClock clock{QDateTime::currentDateTime()};
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    Engine engine(MonitorPaths::fromRoot(root.path()), clock, sound, prompter);
    engine.startUp();
    engine.cancelServerOpen();
    if (!engine.StartTimerTimer()) {
        std::fprintf(stderr, "cannot open the monitor's port\n");
        return 1;
    }

    // The device makes itself known from the socket the traffic will come from.
    QUdpSocket device;
    device.bind(QHostAddress::LocalHost, 0);
    device.writeDatagram(frame(0xFF, {}), QHostAddress::LocalHost, port);
    device.writeDatagram(frame(0x10, "Ports=4,Model=CB-4,IP=127.0.0.1,Name=bench"), QHostAddress::LocalHost, port);
    // It answers the alive requests, as a device does, so it stays up all along.
    QObject::connect(&device, &QUdpSocket::readyRead, [&] {
        while (device.hasPendingDatagrams()) {
            const QByteArray request = device.receiveDatagram().data();
            if (request.size() == 4 && quint8(request[1]) == 0x88)
                device.writeDatagram(frame(0x88, {}), QHostAddress::LocalHost, port);
        }
    });
    QElapsedTimer wait;
    wait.start();
    while (engine.sockets().find(macText) < 0 && wait.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 10);
    const int slot = engine.sockets().find(macText);
    if (slot < 0) {
        std::fprintf(stderr, "the device was not heard\n");
        return 1;
    }

    TfrmScope *scope = TfrmScope::open(engine, prompter, nullptr, macText, slot, "Scope bench/01", "01");
    wait.restart();
    while (!scope->sButton1->isEnabled() && wait.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 10);
    std::printf("scope window %dx%d, row capacity %d characters\n", scope->width(), scope->height(), scope->RowCapacity);

    // Display ticks: how much waited before each, and whether anything was left after it.
    int ticks = 0, maxBefore = 0, maxAfter = 0, behindTicks = 0;
    qint64 laidOut = 0;
    // Connected after the window's own handler, so it runs after the tick.
    QObject::connect(&scope->Timer1, &QTimer::timeout, scope, [&] {
        ++ticks;
        maxBefore = std::max(maxBefore, scope->LastTickItems);
        laidOut += scope->LastTickItems;
        const int after = scope->layout.queued();
        maxAfter = std::max(maxAfter, after);
        behindTicks += after > 0 ? 1 : 0;
    });

    std::printf("baseline: %d s, scope stopped, no traffic\n", baselineSeconds);
    const Latency idle = measureLatency(baselineSeconds * 1000);
    std::printf("  10 ms timer: worst delay %.1f ms, 99.9%% %.1f ms (%d samples)\n", idle.worst, idle.p999, idle.samples);

    scope->sButton4->click(); // capture
    scope->sButton1->click(); // start
    const quint64 receivedBefore = engine.counters().received;
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::thread sender([&] {
        // A socket of this thread's own; the monitor knows the device by its MAC.
        QUdpSocket out;
        out.bind(QHostAddress::LocalHost, 0);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(16, 200), byte(0, 255);
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        while (!stop) {
            const qint64 due = t.nsecsElapsed() * rate / 1000000000LL;
            while (n < due) {
                QByteArray data(4, '\0');
                const int len = length(random);
                for (int i = 0; i < len; ++i)
                    data.append(char(byte(random)));
                out.writeDatagram(frame(n % 2 ? 0x70 : 0x71, data), QHostAddress::LocalHost, port);
                ++n;
            }
            sent = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::printf("load: %d datagrams a second for %d s, capture running\n", rate, seconds);
    long rssWarm = -1;
    const Latency busy = measureLatency(seconds * 1000, [&](qint64 elapsed) {
        if (rssWarm < 0 && elapsed >= 5000)
            rssWarm = rssKb(QCoreApplication::applicationPid());
    });
    stop = true;
    sender.join();
    app.processEvents(QEventLoop::AllEvents, 100);
    const long rssEnd = rssKb(QCoreApplication::applicationPid());
    const quint64 received = engine.counters().received - receivedBefore;

    scope->sButton1->click(); // stop
    const QString saved = root.filePath("Data/bench-capture.txt");
    prompter.fileAnswers.enqueue(saved);
    QElapsedTimer saving;
    saving.start();
    scope->sButton4->click(); // capture stop: save and sort
    while (scope->SortTimer.isActive() && saving.elapsed() < 120000)
        app.processEvents(QEventLoop::AllEvents, 10);
    const qint64 saveMs = saving.elapsed();

    if (engine.sockets().find(macText) < 0)
        std::printf("  the device was marked failed during the run: its data were dropped\n");
    std::printf("  datagrams: sent %lld, received %llu, laid out %lld\n", static_cast<long long>(sent.load()),
                static_cast<unsigned long long>(received), static_cast<long long>(laidOut));
    std::printf("  display ticks %d: items laid out by one tick at most %d, after a tick %d (ticks left behind: %d)\n", ticks,
                maxBefore, maxAfter, behindTicks);
    std::printf("  10 ms timer: worst delay %.1f ms, 99.9%% %.1f ms (%d samples)\n", busy.worst, busy.p999, busy.samples);
    std::printf("  VmRSS after 5 s %ld kB, at the end %ld kB\n", rssWarm, rssEnd);
    std::printf("  capture %.1f MB, saved and sorted in %lld ms: %s\n", QFileInfo(saved).size() / 1e6,
                static_cast<long long>(saveMs),
                prompter.messages().isEmpty() ? "(no message)" : qPrintable(prompter.messages().last()));
    scope->close();
    engine.shutdown();
    return 0;
}
