// The tool's main window (offscreen) searching while a loopback flooder announces new
// devices, every announcement from a MAC address not seen before, and a 10 ms timer on
// the GUI thread recording how late it fires. The figure stands next to a baseline
// measured in the same run: the same window searching with no flood.
//
//   QT_QPA_PLATFORM=offscreen build/bin/tool_search_flood [--rate R] [--seconds S]
//
// Defaults: 5,000 announcements a second for 4 s (a search lasts 10 s; each phase starts
// a new one). Reported for each phase: the timer's median, 99th percentile and worst
// delay; the countdown shown at the end (a window that keeps up counts down by one a
// second); and, for the flood, the announcements sent, received and listed, how often
// the grid was drawn and the share of a core the GUI thread used. The target: the worst
// delay under the flood below 50 ms. On a machine whose cores are busy with other work
// the delays grow with the wait for a core, which the share shows apart.
//
// Everything goes to loopback: the tool listens on 127.0.0.1, "broadcasts" its search
// request to 127.0.0.2 (where nothing listens) and the flooder sends from 127.0.0.3.
#include "bench/TimerDelays.h"
#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/windows/TFormDetect.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {
struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    size_t ticks = 0;
};

Figures figures(std::vector<double> values)
{
    Figures f;
    f.ticks = values.size();
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    f.median = values[values.size() / 2];
    f.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    f.worst = values.back();
    return f;
}

// A new device for every n: MAC 02-F1-00-xx-xx-xx.
QByteArray announcement(long n)
{
    const QString mac = QStringLiteral("02-F1-00-%1-%2-%3")
                            .arg((n >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg((n >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(n & 0xFF, 2, 16, QLatin1Char('0'))
                            .toUpper();
    return DeviceAnnouncement{mac,        "127.0.9.1", "127.0.0.1", "255.0.0.0", QStringLiteral("Flood %1").arg(n),
                              "127.0.0.1", "2.1.07",   "CB-4100"}
        .build();
}

// Counts the times a widget is drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress("127.0.0.1"), 0);
    return probe.localPort();
}

void print(const char *what, const Figures &f, const QString &countdown)
{
    std::printf("  %-34s 10 ms timer late by median %6.2f ms  p99 %7.2f ms  worst %8.2f ms (%zu ticks); countdown at the end: %s\n",
                what, f.median, f.p99, f.worst, f.ticks, qPrintable(countdown.trimmed()));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rate = 5000;
    int seconds = 4;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rate" && i + 1 < args.size())
            rate = args[++i].toInt();
        else if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: tool_search_flood [--rate R] [--seconds S]  (S at most 9)\n");
            return 2;
        }
    }
    seconds = std::clamp(seconds, 1, 9);

    ToolNetworkOptions options;
    options.bind = QHostAddress("127.0.0.1");
    options.broadcast = QHostAddress("127.0.0.2");
    options.port = freePort();
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TFormDetect window(options, prompter, launcher, QString());
    window.show();
    app.processEvents();

    // 1. Baseline: a search with no answers.
    window.FlatButton2Click();
    const Figures idle = figures(timerDelays(seconds * 1000));
    const QString idleCountdown = window.PnlTimeCaption->text();
    window.FlatButton6Click();

    // 2. A search under a flood of new devices. The flooder keeps its own clock, so it
    // stops on time even when the window does not.
    window.FlatButton2Click();
    long received = 0;
    QObject::connect(&window.socket(), &ToolSocket::datagramReceived, [&received] { ++received; });
    PaintCounter gridPaints;
    window.RGrid->viewport()->installEventFilter(&gridPaints);
    std::atomic<long> sent{0};
    std::thread flooder([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress("127.0.0.3"), 0);
        const QHostAddress to("127.0.0.1");
        QElapsedTimer clock;
        clock.start();
        long n = 0;
        long written = 0;
        while (clock.elapsed() < seconds * 1000) {
            const long due = long(double(clock.nsecsElapsed()) / 1e9 * rate);
            while (n < due) {
                if (socket.writeDatagram(announcement(n), to, options.port) > 0)
                    ++written;
                ++n;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        sent = written;
    });
    const double cpuBefore = threadCpuMs();
    const Figures flood = figures(timerDelays(seconds * 1000));
    const double floodCpuShare = (threadCpuMs() - cpuBefore) / (seconds * 10.0);
    const int floodPaints = gridPaints.paints;
    const QString floodCountdown = window.PnlTimeCaption->text();
    flooder.join();
    const int listedAtEnd = window.deviceCount();
    // What is still queued in the socket is taken before the search is stopped.
    QElapsedTimer drain;
    drain.start();
    int listed = window.deviceCount();
    while (drain.elapsed() < 2000) {
        app.processEvents(QEventLoop::AllEvents, 50);
        if (window.deviceCount() == listed && drain.elapsed() > 200)
            break;
        listed = window.deviceCount();
    }
    window.FlatButton6Click();

    std::printf("tool search flood benchmark (offscreen, %d s per phase)\n", seconds);
    print("searching, no announcements:", idle, idleCountdown);
    print(qPrintable(QStringLiteral("searching, %1 new devices/s:").arg(rate)), flood, floodCountdown);
    std::printf("  announcements sent %ld, received %ld, rows listed %d at the end of the flood, %d after the queue was read\n",
                long(sent), received, listedAtEnd, window.deviceCount());
    std::printf("  during the flood the grid was drawn %d times and the GUI thread used %.1f %% of one core\n",
                floodPaints, floodCpuShare);
    std::printf("  worst delay under the flood %.2f ms against %.2f ms without (target below 50 ms)\n", flood.worst,
                idle.worst);
    return 0;
}
