// Measures what the device windows cost the operator's one GUI thread:
//   1. one statistics window refresh (16 ports) and one device list refresh (200
//      devices in one sub group), each as the window runs it (values changing, then
//      the event loop repaints what changed), median and 99th percentile over many
//      runs; next to a plain
//      loop that only reads the same keys and cells (the data the refresh needs);
//   2. the engine's cost per datagram for the same mix as monitor_throughput
//      (port status, counters, alive answers), handed over in-process;
//   3. what the operator feels: 200 devices sending DATAGRAMS_PER_SECOND datagrams
//      a second over loopback while 10 statistics windows and a device list are
//      open and refreshing; a 10 ms timer on the GUI thread records how late it fires.
//
//   QT_QPA_PLATFORM=offscreen build/bin/device_windows [--runs N] [--rate R] [--seconds S]
//
// Everything goes to 127.0.0.1.
#include "bench/DeviceFrames.h"
#include "bench/Figures.h"
#include "bench/TimerDelays.h"
#include "common/Clock.h"
#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/diagnostics/windows/TstatisticsFrm.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/windows/DeviceWindows.h"
#include "monitor/organisation/windows/TCorvanelMainFrm.h"
#include "monitor/organisation/windows/TdeviceViewFrm.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Where the plain loops leave their sums, so the reads they time are not optimised away.
volatile int sink = 0;

constexpr int Devices = 200;

QString macOf(int d) { return QStringLiteral("0011220000%1").arg(d, 2, 16, QLatin1Char('0')).toUpper().right(12); }

QByteArray frame(int device, quint8 command, quint8 port, const QByteArray &payload)
{
    return deviceFrame(QByteArray::fromHex(macOf(device).toLatin1()), command, port, payload);
}

QList<QByteArray> mix()
{
    QList<QByteArray> out;
    QByteArray states(16, '\0');
    for (int p = 0; p < 16; ++p)
        states[p] = char(p % 3);
    QByteArray counters;
    for (int i = 0; i < 20; ++i)
        counters.append(char(i * 7));
    for (int d = 0; d < Devices; ++d) {
        out << frame(d, 0x30, 0, states);
        out << frame(d, 0x72, quint8(1 + d % 16), counters);
        out << frame(d, 0x88, 0, {});
    }
    return out;
}

template <class F>
Figures timeRuns(int runs, F &&run)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return figures(std::move(ms));
}

int argument(const QStringList &args, const QString &name, int fallback)
{
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = argument(args, "--runs", 500);
    const int rate = argument(args, "--rate", 10000);
    const int seconds = argument(args, "--seconds", 10);

    QTemporaryDir root;
    QDir(root.path()).mkpath("Cfg");
    QFile config(root.filePath("Cfg/Config.ini"));
    config.open(QIODevice::WriteOnly);
    // The monitor takes no port 0 (a random port no device knows): ask the system for a free one.
    quint16 freePort = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        freePort = probe.localPort();
    }
    config.write("[Config]\r\nserver_port=" + QByteArray::number(freePort)
                 + "\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n");
    config.close();

    // The real clock, as the operator's machine runs: log lines take their time from it.
    const Clock &clock = SystemClock::instance();
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TestEngine engine(MonitorPaths::fromRoot(root.path()), clock, sound, prompter);
    TCorvanelMainFrm window(engine, launcher, sound);
    window.startUp();
    engine.cancelServerOpen();
    if (!engine.StartTimerTimer()) {
        std::fprintf(stderr, "cannot open the server\n");
        return 1;
    }
    engine.stopAliveSupervision();
    window.show();

    // 200 devices of 16 ports in one sub group, every key the windows read present.
    TreeNode *group = engine.tree().addGroup("Plant A");
    TreeNode *sub = engine.tree().addChild(group, "Line 1");
    for (int d = 0; d < Devices; ++d) {
        const QString mac = macOf(d);
        const QString label = QStringLiteral("Device-%1<%2>").arg(d, 3, 10, QLatin1Char('0')).arg(mac);
        DeviceTable &t = engine.state().deviceTable;
        t.setCell(d, DeviceTable::Group, "Plant A");
        t.setCell(d, DeviceTable::SubGroup, "Line 1");
        t.setCell(d, DeviceTable::Mac, mac);
        t.setCell(d, DeviceTable::Ports, "16");
        t.setCell(d, DeviceTable::Model, "CB-1600");
        t.setCell(d, DeviceTable::Firmware_Version, "2.1.0");
        t.setCell(d, DeviceTable::IP, QStringLiteral("127.0.1.%1").arg(d + 1));
        t.setCell(d, DeviceTable::DisplayName, label);
        engine.tree().addChild(sub, label, 4);
        TBindArray &r = engine.state().sockets.at(d);
        r.Mac = mac;
        r.PeerIp = QStringLiteral("127.0.1.%1").arg(d + 1);
        r.PeerPort = 4001;
        engine.state().detail.write(mac, "ALIVE", "YES");
        engine.state().detail.write(mac, "START_TIME", "2026/12/12 10:11:12");
        for (int p = 1; p <= 16; ++p) {
            const QString nn = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            engine.state().detail.write(mac, "PORT_" + nn + "_PROTOCOL", "TCP_Server");
            engine.state().detail.write(mac, "PORT_LED_" + nn, "02");
            for (const char *c : {"TX", "RX", "PE", "FE", "OE"})
                engine.state().detail.write(mac, QStringLiteral("PORT_COUNT_%1_").arg(c) + nn, QString::number(p * 1000));
        }
    }
    engine.state().sendQueue.clear();

    // 1a. Statistics refresh of one 16-port device, a counter changing every run.
    DeviceWindows &windows = window.deviceWindows();
    windows.openStatistics("Plant A", "Line 1", "Device-000", macOf(0), "127.0.1.1", false);
    auto *stats = qobject_cast<TstatisticsFrm *>(window.MdiArea->subWindowList().last()->widget());
    stats->Timer1Timer();
    stats->PortChain.stop();
    stats->refresh();
    app.processEvents();
    const Figures statsPlain = timeRuns(runs, [&](int i) {
        int n = 0;
        for (int p = 1; p <= 16; ++p) {
            const QString nn = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            n += engine.detail().read(macOf(0), "PORT_" + nn + "_PROTOCOL").size();
            for (const char *c : {"TX", "RX", "PE", "FE", "OE", "RS"})
                n += engine.detail().read(macOf(0), QStringLiteral("PORT_COUNT_%1_").arg(c) + nn).size();
            n += engine.detail().read(macOf(0), "PORT_LED_" + nn).size();
        }
        sink = n;
        (void)i;
    });
    const Figures statsRefresh = timeRuns(runs, [&](int i) {
        engine.state().detail.write(macOf(0), "PORT_COUNT_TX_01", QString::number(100000 + i));
        stats->refresh();
    });
    // The event loop repaints only the cells that changed; a repaint of every row
    // is the most one refresh can cost on top.
    const Figures statsPaint = timeRuns(runs, [&](int i) {
        engine.state().detail.write(macOf(0), "PORT_COUNT_TX_01", QString::number(200000 + i));
        stats->refresh();
        stats->sListView1->viewport()->repaint();
    });

    // 1b. Device list refresh of 200 devices, one start time changing every run.
    windows.openDeviceList(sub);
    auto *list = qobject_cast<TdeviceViewFrm *>(window.MdiArea->subWindowList().last()->widget());
    list->Timer1Timer();
    app.processEvents();
    const Figures listPlain = timeRuns(std::max(50, runs / 5), [&](int) {
        int n = 0;
        for (int i = 0; i < sub->childCount(); ++i) {
            n += sub->child(i)->text().size();
            const int row = engine.deviceTable().findRowByMac(macOf(i));
            for (int c : {int(DeviceTable::Group), int(DeviceTable::SubGroup), int(DeviceTable::DisplayName),
                          int(DeviceTable::IP), int(DeviceTable::Model), int(DeviceTable::Firmware_Version)})
                n += engine.deviceTable().cell(row, c).size();
            n += engine.detail().read(macOf(i), "ALIVE").size() + engine.detail().read(macOf(i), "START_TIME").size();
        }
        sink = n;
    });
    auto changeStartTime = [&](int i) {
        engine.state().detail.write(macOf(i % Devices), "START_TIME",
                            QStringLiteral("2026/12/12 10:11:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
    };
    const Figures listRefresh = timeRuns(std::max(50, runs / 5), [&](int i) {
        changeStartTime(i);
        list->refresh();
    });
    const Figures listPaint = timeRuns(std::max(50, runs / 5), [&](int i) {
        changeStartTime(i + 1);
        list->refresh();
        list->sListView1->viewport()->repaint();
    });

    // 2. The engine's cost per datagram, in-process.
    const QList<QByteArray> datagrams = mix();
    const Figures perDatagram = timeRuns(20, [&](int) {
        for (const QByteArray &d : datagrams)
            engine.handleDatagram(d, "127.0.0.1", 4001);
    });
    const double perDatagramUs = perDatagram.median * 1000.0 / double(datagrams.size());

    // 3. The GUI thread's lateness with traffic and 10 statistics windows refreshing.
    for (int d = 1; d < 10; ++d) {
        windows.openStatistics("Plant A", "Line 1", QStringLiteral("Device-%1").arg(d), macOf(d),
                               QStringLiteral("127.0.1.%1").arg(d + 1), false);
        auto *w = qobject_cast<TstatisticsFrm *>(window.MdiArea->subWindowList().last()->widget());
        w->Timer1Timer();
        w->PortChain.stop();
    }
    window.TileClick();
    std::atomic<bool> sending{true};
    std::atomic<long> sent{0};
    const quint16 port = engine.server().localPort();
    std::thread sender([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        QElapsedTimer clockMs;
        clockMs.start();
        long n = 0;
        while (sending) {
            const long due = long(clockMs.nsecsElapsed() / 1000000.0 * rate / 1000.0);
            while (n < due) {
                socket.writeDatagram(datagrams[int(n % datagrams.size())], QHostAddress::LocalHost, port);
                ++n;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        sent = n;
    });
    const quint64 handledBefore = engine.counters().handled;
    const std::vector<double> lateness = timerDelays(seconds * 1000);
    sending = false;
    sender.join();
    const quint64 handled = engine.counters().handled - handledBefore;
    const Figures late = figures(lateness);

    std::printf("device windows benchmark (%d runs each, offscreen)\n", runs);
    std::printf("  statistics refresh, 16 ports : median %.3f ms  p99 %.3f ms; with a repaint of every row: median %.3f ms  p99 %.3f ms\n",
                statsRefresh.median, statsRefresh.p99, statsPaint.median, statsPaint.p99);
    std::printf("      plain loop reading its 128 keys: median %.3f ms\n", statsPlain.median);
    std::printf("  device list refresh, 200 dev.: median %.3f ms  p99 %.3f ms; with a repaint of every row: median %.3f ms  p99 %.3f ms\n",
                listRefresh.median, listRefresh.p99, listPaint.median, listPaint.p99);
    std::printf("      plain loop reading its cells and keys: median %.3f ms\n", listPlain.median);
    std::printf("  engine, per datagram         : %.2f us (mix of 0x30, 0x72, 0x88 from 200 devices, in-process)\n",
                perDatagramUs);
    const double load = (19.0 * statsPaint.median / 2000.0 + listPaint.median / 3000.0) * 100.0;
    std::printf("  20 open windows (19 statistics, 1 device list), every row repainted: %.2f %% of one core\n", load);
    std::printf("  GUI thread, %d s at %d datagrams/s offered (%ld sent, %llu handled), 10 statistics windows + 1 list:\n",
                seconds, rate, long(sent), static_cast<unsigned long long>(handled));
    std::printf("    10 ms timer lateness: median %.2f ms  p99 %.2f ms  worst %.2f ms (%zu ticks)\n", late.median,
                late.p99, late.worst, lateness.size());
    engine.shutdown();
    return 0;
}
