// Whether scraping the metrics every second costs the monitor datagrams: the
// headless monitor with 200 known devices of 16 ports is offered R datagrams a
// second (port status, counters, alive answers), in slices of 2 s that take turns:
// one without scraping, one with a scraper reading the whole /metrics page every
// second, and so on, S seconds of each, in the same run on the same monitor (the
// turns give both the same share of whatever else the machine is doing). Lost
// datagrams are those the system dropped because the monitor's receive buffer was
// full (corvanel_datagrams_dropped_total{reason="receive_buffer_full"}); at the end
// the whole run's sent and read counts are compared as a check.
//
//   build/bin/metrics_under_load [--rate R] [--seconds S]
//
// Defaults: 100,000 datagrams a second for 10 s a phase. Everything goes to 127.0.0.1.
#include "bench/DeviceFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const char *const usage =
    "Usage: metrics_under_load [--rate R] [--seconds S]\n"
    "\n"
    "Offers the headless monitor (corvanel beside this program) R datagrams a second from\n"
    "200 devices of 16 ports in 2-second slices taking turns without scraping and with a\n"
    "scrape of /metrics every second, S seconds of each, and prints what each lost.\n"
    "Nothing leaves loopback. Defaults: --rate 100000 --seconds 10.\n";

constexpr double SliceSeconds = 2.0;

constexpr int Devices = 200;
constexpr int Ports = 16;

QList<QByteArray> mix()
{
    QList<QByteArray> out;
    QByteArray states(16, '\x02');
    for (int d = 0; d < Devices; ++d) {
        for (int p = 1; p <= Ports; ++p) {
            out << benchFrame(d, 0x72, quint8(p), benchCounters(1000u * p + d, 2000u * p, 1, 0, 0));
            if (p % 4 == 0)
                out << benchFrame(d, 0x88, 0, {});
        }
        out << benchFrame(d, 0x30, 0, states);
    }
    return out;
}

// A whole GET of a path; the body, empty when it failed.
QByteArray httpGet(quint16 port, const char *path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray raw;
    while (socket.waitForReadyRead(10000))
        raw += socket.readAll();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : raw.mid(end + 4);
}

quint64 metric(const QByteArray &page, const QByteArray &series)
{
    for (const QByteArray &line : page.split('\n'))
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toULongLong();
    return 0;
}

struct Counts {
    quint64 received = 0;
    quint64 bufferDrops = 0;
};

Counts counts(quint16 httpPort)
{
    const QByteArray page = httpGet(httpPort, "/metrics");
    return {metric(page, "corvanel_datagrams_received_total"),
            metric(page, "corvanel_datagrams_dropped_total{reason=\"receive_buffer_full\"}")};
}

// Waits until the monitor has read everything queued: its count stands still for a second.
Counts settled(quint16 httpPort)
{
    Counts last = counts(httpPort);
    int still = 0;
    for (int i = 0; i < 200 && still < 4; ++i) {
        QThread::msleep(250);
        const Counts now = counts(httpPort);
        still = now.received == last.received ? still + 1 : 0;
        last = now;
    }
    return last;
}

struct Phase {
    qint64 sent = 0;
    quint64 received = 0;
    quint64 bufferDrops = 0;
    double seconds = 0;
    int scrapes = 0;
    double slowestScrapeMs = 0;
    double medianScrapeMs = 0;
};

Phase run(quint16 udpPort, quint16 httpPort, const QList<QByteArray> &datagrams, double rate, double seconds, bool scrape)
{
    const Counts before = settled(httpPort);
    std::atomic<bool> sending{true};
    std::vector<double> scrapeMs;
    std::thread scraper([&] {
        if (!scrape)
            return;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; sending; ++i) {
            while (sending && clock.elapsed() < i * 1000)
                QThread::msleep(5);
            if (!sending)
                break;
            QElapsedTimer t;
            t.start();
            if (httpGet(httpPort, "/metrics").size() > 100000)
                scrapeMs.push_back(t.nsecsElapsed() / 1e6);
        }
    });
    Phase phase;
    QUdpSocket out;
    out.bind(QHostAddress::LocalHost, 0);
    const qint64 count = qint64(rate * seconds);
    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; i < count; ++i) {
        // Paced in steps of a millisecond.
        if (i % 100 == 0) {
            const qint64 due = qint64(double(i) / rate * 1e9);
            while (clock.nsecsElapsed() < due)
                QThread::usleep(100);
        }
        if (out.writeDatagram(datagrams[int(i % datagrams.size())], QHostAddress::LocalHost, udpPort) > 0)
            ++phase.sent;
    }
    phase.seconds = clock.nsecsElapsed() / 1e9;
    sending = false;
    scraper.join();
    const Counts after = settled(httpPort);
    // The scrapes of settled() are not datagrams; the received count is of datagrams only.
    phase.received = after.received - before.received;
    phase.bufferDrops = after.bufferDrops - before.bufferDrops;
    phase.scrapes = int(scrapeMs.size());
    if (!scrapeMs.empty()) {
        std::sort(scrapeMs.begin(), scrapeMs.end());
        phase.medianScrapeMs = scrapeMs[scrapeMs.size() / 2];
        phase.slowestScrapeMs = scrapeMs.back();
    }
    return phase;
}

void print(const char *name, const Phase &p, double rate)
{
    std::printf("%-22s %lld sent (%.0f/s asked, %.0f/s reached) in %.2f s, %llu lost (%.3f %%)", name, (long long)p.sent,
                rate, double(p.sent) / std::max(0.001, p.seconds), p.seconds, (unsigned long long)p.bufferDrops,
                100.0 * double(p.bufferDrops) / double(std::max<qint64>(1, p.sent)));
    if (p.scrapes > 0)
        std::printf(", %d scrapes of the whole page: median %.1f ms, slowest %.1f ms", p.scrapes, p.medianScrapeMs,
                    p.slowestScrapeMs);
    std::printf("\n");
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double rate = 100000;
    double seconds = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        bool ok = false;
        if (args[i] == "--rate") {
            rate = args.value(++i).toDouble(&ok);
            ok = ok && rate > 0 && rate <= 1e6;
        } else if (args[i] == "--seconds") {
            seconds = args.value(++i).toDouble(&ok);
            ok = ok && seconds > 0 && seconds <= 3600;
        }
        if (!ok) {
            std::fprintf(stderr, "metrics_under_load: unknown or bad argument '%s'\nTry 'metrics_under_load --help'.\n",
                         qPrintable(args[i]));
            return 2;
        }
    }

    QTemporaryDir root;
    const quint16 udpPort = freeUdpPort();
    QDir().mkpath(root.path() + "/Cfg");
    QFile config(root.path() + "/Cfg/Config.ini");
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=3\r\n").arg(udpPort).toUtf8());
    config.close();
    QProcess monitor;
    monitor.start(QCoreApplication::applicationDirPath() + "/corvanel",
                  {"--headless", "--root", root.path(), "--http", "127.0.0.1:0"});
    QByteArray err;
    static const QRegularExpression announced(QStringLiteral("HTTP on http://127\\.0\\.0\\.1:(\\d+)/"));
    QElapsedTimer waited;
    waited.start();
    while (!announced.match(QString::fromUtf8(err)).hasMatch() && waited.elapsed() < 10000) {
        monitor.waitForReadyRead(100);
        err += monitor.readAllStandardError();
    }
    const quint16 httpPort = quint16(announced.match(QString::fromUtf8(err)).captured(1).toUInt());
    if (httpPort == 0) {
        std::fprintf(stderr, "metrics_under_load: the monitor did not start: %s\n", err.constData());
        return 1;
    }
    QThread::msleep(500); // its UDP port opens 200 ms after the start

    // The fleet: 200 devices of 16 ports with their states and counters, so every
    // scrape is the full page.
    {
        QUdpSocket devices;
        devices.bind(QHostAddress::LocalHost, 0);
        for (int d = 0; d < Devices; ++d) {
            devices.writeDatagram(benchFrame(d, 0xFF, 0, {}), QHostAddress::LocalHost, udpPort);
            devices.writeDatagram(benchFrame(d, 0x10, 0, benchDeviceInfo(d)), QHostAddress::LocalHost, udpPort);
            for (int p = 1; p <= Ports; ++p)
                devices.writeDatagram(benchFrame(d, 0x72, quint8(p), benchCounters(p, p, 0, 0, 0)), QHostAddress::LocalHost,
                                      udpPort);
            QThread::usleep(500);
        }
    }
    settled(httpPort);
    const QByteArray page = httpGet(httpPort, "/metrics");
    std::printf("page:                  %lld bytes, %llu devices up\n", (long long)page.size(),
                (unsigned long long)metric(page, "corvanel_devices{state=\"up\"}"));

    const QList<QByteArray> datagrams = mix();
    const Counts start = settled(httpPort);
    Phase quiet;
    Phase scraped;
    std::vector<double> scrapeMedians;
    for (int slice = 0; slice < 2 * std::max(1, int(seconds / SliceSeconds + 0.5)); ++slice) {
        const bool scraping = slice % 2 == 1;
        const Phase p = run(udpPort, httpPort, datagrams, rate, SliceSeconds, scraping);
        Phase &total = scraping ? scraped : quiet;
        total.sent += p.sent;
        total.received += p.received;
        total.bufferDrops += p.bufferDrops;
        total.seconds += p.seconds;
        total.scrapes += p.scrapes;
        total.slowestScrapeMs = std::max(total.slowestScrapeMs, p.slowestScrapeMs);
        if (p.scrapes > 0)
            scrapeMedians.push_back(p.medianScrapeMs);
    }
    if (!scrapeMedians.empty()) {
        std::sort(scrapeMedians.begin(), scrapeMedians.end());
        scraped.medianScrapeMs = scrapeMedians[scrapeMedians.size() / 2];
    }
    print("without scraping:", quiet, rate);
    print("scraping every 1 s:", scraped, rate);
    const Counts end = settled(httpPort);
    const quint64 sent = quint64(quiet.sent + scraped.sent);
    std::printf("check:                 %llu sent, %llu read, %llu dropped by the system in all\n", (unsigned long long)sent,
                (unsigned long long)(end.received - start.received), (unsigned long long)(end.bufferDrops - start.bufferDrops));

    ::kill(pid_t(monitor.processId()), SIGTERM);
    monitor.waitForFinished(30000);
    return 0;
}
