// Measures how fast the headless monitor handles a realistic mix of datagrams
// (port status 0x30, counters 0x72, alive answers 0x88) from 200 known devices,
// next to a plain receive loop on the same socket setup in the same run.
//
//   build/bin/monitor_throughput [--count N] [--rate R] [--seconds S] [--changes-rate C] [--find-max]
//
// Everything goes to 127.0.0.1. Phases:
//   1. plain loop: a QUdpSocket reading and counting, nothing else, blasted with N datagrams;
//   2. monitor: corvanel --headless blasted with the same N datagrams;
//   3. monitor at an offered rate of R datagrams/s for S seconds: loss should be 0;
//   4. monitor blasted with N port status datagrams that each change all 16 ports
//      (the heaviest datagram: 16 detail keys, 16 port log lines, 16 signals);
//   5. those port changes at an offered rate of C datagrams/s for S seconds: loss should be 0;
// memory (VmRSS) of the monitor is sampled before and after. With --find-max,
// offered rates are stepped up by 20,000/s until more than 0.1 % is lost.
#include "bench/DeviceFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QVariant>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include "bench/ProcessMemory.h"
#include "monitor/core/UdpServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

const char *const usage =
    "Usage: monitor_throughput [--count N] [--rate R] [--seconds S] [--changes-rate C] [--find-max]\n"
    "\n"
    "Measures the headless monitor (corvanel beside this program) receiving port status,\n"
    "counters and alive answers from 200 devices on 127.0.0.1, next to a plain receive\n"
    "loop on the same socket setup in the same run. Nothing leaves loopback.\n"
    "\n"
    "  --count N     datagrams sent as fast as possible to each of the plain loop and\n"
    "                the monitor (default 1000000)\n"
    "  --rate R      offered rate of the paced run, datagrams/s (default 20000)\n"
    "  --seconds S   length of each paced run (default 10)\n"
    "  --changes-rate C  offered rate of the paced run of port status datagrams that\n"
    "                each change all 16 ports, datagrams/s (default 50000)\n"
    "  --find-max    then step the offered rate up by 20000/s from 40000/s until more\n"
    "                than 0.1 % is lost, and print the highest rate taken without loss\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 measured, 2 bad arguments.\n";

QByteArray frame(int device, quint8 command, quint8 port, const QByteArray &payload)
{
    const char mac[6] = {0x00, 0x11, 0x22, 0x00, char(device >> 8), char(device & 0xFF)};
    return deviceFrame(QByteArray(mac, 6), command, port, payload);
}

QList<QByteArray> mix(int devices)
{
    QList<QByteArray> out;
    QByteArray states(16, '\0');
    for (int p = 0; p < 4; ++p)
        states[p] = 2;
    QByteArray counters;
    for (int i = 0; i < 20; ++i)
        counters.append(char(i * 7));
    for (int d = 0; d < devices; ++d) {
        out << frame(d, 0x30, 0, states);
        out << frame(d, 0x72, quint8(1 + d % 4), counters);
        out << frame(d, 0x88, 0, {});
    }
    return out;
}

// Port status only, every datagram changing all 16 ports of its device: the
// devices' states flip between all "closed" and all "connected" each round.
QList<QByteArray> portChanges(int devices)
{
    QList<QByteArray> out;
    for (const char state : {char(1), char(2)})
        for (int d = 0; d < devices; ++d)
            out << frame(d, 0x30, 0, QByteArray(16, state));
    return out;
}

// Sends one start packet from its own socket and waits for the reply: every
// datagram sent before it has been read by then.
bool marker(quint16 port, int timeoutMs = 60000)
{
    // Sent again every 100 ms: under overload the kernel may drop one, and the
    // time the monitor needs to catch up is what is measured.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        probe.writeDatagram(frame(9999, 0xFF, 0, {}), QHostAddress::LocalHost, port);
        if (probe.waitForReadyRead(100))
            return true;
    }
    return false;
}

struct Blast {
    qint64 sent = 0;
    double seconds = 0;
};

Blast blast(quint16 port, const QList<QByteArray> &datagrams, qint64 count, double rate)
{
    QUdpSocket out;
    out.bind(QHostAddress::LocalHost, 0);
    QElapsedTimer clock;
    clock.start();
    Blast b;
    for (qint64 i = 0; i < count; ++i) {
        if (rate > 0) {
            const qint64 due = qint64(double(i) / rate * 1e9);
            while (clock.nsecsElapsed() < due)
                QThread::usleep(50);
        }
        if (out.writeDatagram(datagrams[int(i % datagrams.size())], QHostAddress::LocalHost, port) > 0)
            ++b.sent;
    }
    marker(port);
    b.seconds = clock.nsecsElapsed() / 1e9;
    return b;
}

// The same socket setup as the monitor's server, doing nothing but counting.
int plainReceiver(quint16 port)
{
    UdpServer socket;
    quint64 count = 0;
    socket.setHandler([&](const QByteArray &datagram, const QString &address, quint16 fromPort) {
        if (datagram.size() > 7 && quint8(datagram[7]) == 0xFF) {
            socket.sendDatagram(QByteArray::fromHex("02100003"), address, fromPort, nullptr);
            return;
        }
        ++count;
    });
    QString error;
    if (!socket.open(port, &error))
        return 1;
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    const int status = QCoreApplication::exec();
    std::fprintf(stderr, "datagrams received=%llu handled=%llu dropped=0\n", (unsigned long long)count,
                 (unsigned long long)count);
    return status;
}

quint64 handledFrom(const QByteArray &stderrText, const char *field)
{
    const int at = stderrText.lastIndexOf(field);
    if (at < 0)
        return 0;
    return stderrText.mid(at + int(qstrlen(field))).split(' ').first().trimmed().toULongLong();
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}


struct MonitorRun {
    Blast blast;
    quint64 handled = 0;
    qint64 lost = 0;
    long rssBefore = 0;
    long rssAfter = 0;
};

// A fresh headless monitor with 200 known devices, sent `count` datagrams of the mix.
MonitorRun runMonitor(const QString &binDir, const QList<QByteArray> &datagrams, qint64 count, double rate)
{
    QTemporaryDir root;
    const quint16 port = freePort();
    QDir().mkpath(root.path() + "/Cfg");
    QFile config(root.path() + "/Cfg/Config.ini");
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n")
                     .arg(port)
                     .toUtf8());
    config.close();
    QProcess monitor;
    // Into a file, not a pipe read at the end: port changes raise alarms whose
    // journal lines go to stderr, and a full pipe would stop the monitor.
    const QString errorFile = root.path() + "/stderr.txt";
    monitor.setStandardErrorFile(errorFile);
    monitor.start(binDir + "/corvanel", {"--headless", "--root", root.path()});
    monitor.waitForStarted();
    QThread::msleep(800);
    {
        QUdpSocket devices;
        devices.bind(QHostAddress::LocalHost, 0);
        for (int d = 0; d < 200; ++d) {
            devices.writeDatagram(frame(d, 0xFF, 0, {}), QHostAddress::LocalHost, port);
            devices.writeDatagram(frame(d, 0x10, 0, "Ports=4,Model=CB-4,IP=127.0.0.1,Name=Bench-" + QByteArray::number(d)),
                                  QHostAddress::LocalHost, port);
            QThread::usleep(200);
        }
        marker(port);
    }
    MonitorRun run;
    run.rssBefore = rssKb(monitor.processId());
    run.blast = blast(port, datagrams, count, rate);
    run.rssAfter = rssKb(monitor.processId());
    ::kill(pid_t(monitor.processId()), SIGTERM);
    monitor.waitForFinished(60000);
    QFile errorText(errorFile);
    errorText.open(QIODevice::ReadOnly);
    const QByteArray err = errorText.readAll();
    // The set-up datagrams and the markers are not part of the run (a marker may
    // have been sent more than once; the few extra do not change the figures).
    const quint64 setUp = 400 + 2;
    const quint64 received = handledFrom(err, "received=");
    run.handled = std::min<quint64>(handledFrom(err, "handled=") - std::min<quint64>(setUp, handledFrom(err, "handled=")),
                                    quint64(run.blast.sent));
    // A marker sent more than once would count as a negative loss.
    run.lost = std::max<qint64>(0, run.blast.sent - qint64(received - std::min(received, setUp)));
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--plain-receiver")
        return plainReceiver(quint16(args[2].toUInt()));

    qint64 count = 1000000;
    double rate = 20000;
    double seconds = 10;
    double changesRate = 50000;
    bool findMax = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &name = args[i];
        if (name == "--help" || name == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        if (name == "--find-max") {
            findMax = true;
            continue;
        }
        bool ok = false;
        const QString value = args.value(i + 1);
        if (name == "--count") {
            count = value.toLongLong(&ok);
            ok = ok && count > 0;
        } else if (name == "--rate") {
            rate = value.toDouble(&ok);
            ok = ok && rate > 0 && rate <= 10e6;
        } else if (name == "--changes-rate") {
            changesRate = value.toDouble(&ok);
            ok = ok && changesRate > 0 && changesRate <= 10e6;
        } else if (name == "--seconds") {
            seconds = value.toDouble(&ok);
            ok = ok && seconds > 0 && seconds <= 3600;
        } else {
            std::fprintf(stderr, "monitor_throughput: unknown argument '%s'\nTry 'monitor_throughput --help'.\n",
                         qPrintable(name));
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "monitor_throughput: %s needs a positive number, not '%s'\n", qPrintable(name),
                         qPrintable(value));
            return 2;
        }
        ++i;
    }
    const QList<QByteArray> datagrams = mix(200);
    const QString binDir = QCoreApplication::applicationDirPath();

    // Phase 1: the plain loop.
    const quint16 plainPort = freePort();
    QProcess plain;
    plain.start(QCoreApplication::applicationFilePath(), {"--plain-receiver", QString::number(plainPort)});
    plain.waitForStarted();
    QThread::msleep(300);
    const Blast plainBlast = blast(plainPort, datagrams, count, 0);
    ::kill(pid_t(plain.processId()), SIGTERM);
    plain.waitForFinished();
    const quint64 plainHandled = handledFrom(plain.readAllStandardError(), "handled=");
    const double plainRate = plainHandled / plainBlast.seconds;

    const MonitorRun fast = runMonitor(binDir, datagrams, count, 0);
    const MonitorRun paced = runMonitor(binDir, datagrams, qint64(rate * seconds), rate);
    const QList<QByteArray> changes = portChanges(200);
    const MonitorRun changesFast = runMonitor(binDir, changes, count, 0);
    const MonitorRun changesPaced = runMonitor(binDir, changes, qint64(changesRate * seconds), changesRate);

    std::printf("plain loop:    %lld sent, %llu received in %.2f s = %.0f datagrams/s\n", (long long)plainBlast.sent,
                (unsigned long long)plainHandled, plainBlast.seconds, plainRate);
    std::printf("monitor fast:  %lld sent, %llu handled in %.2f s = %.0f datagrams/s handled, %lld lost (%.2f %%)\n",
                (long long)fast.blast.sent, (unsigned long long)fast.handled, fast.blast.seconds,
                fast.handled / fast.blast.seconds, (long long)fast.lost, 100.0 * fast.lost / std::max<qint64>(1, fast.blast.sent));
    std::printf("ratio:         %.0f %% of the plain loop\n", 100.0 * (fast.handled / fast.blast.seconds) / plainRate);
    std::printf("monitor paced: %lld sent at %.0f/s over %.2f s, %llu handled, %lld lost\n", (long long)paced.blast.sent,
                rate, paced.blast.seconds, (unsigned long long)paced.handled, (long long)paced.lost);
    std::printf("monitor RSS:   fast run %ld -> %ld kB, paced run %ld -> %ld kB\n", fast.rssBefore, fast.rssAfter,
                paced.rssBefore, paced.rssAfter);
    std::printf("port changes fast:  %lld sent, %llu handled in %.2f s = %.0f datagrams/s handled, %lld lost (%.2f %%)\n",
                (long long)changesFast.blast.sent, (unsigned long long)changesFast.handled, changesFast.blast.seconds,
                changesFast.handled / changesFast.blast.seconds, (long long)changesFast.lost,
                100.0 * changesFast.lost / std::max<qint64>(1, changesFast.blast.sent));
    std::printf("port changes ratio: %.0f %% of the plain loop\n",
                100.0 * (changesFast.handled / changesFast.blast.seconds) / plainRate);
    std::printf("port changes paced: %lld sent at %.0f/s over %.2f s, %llu handled, %lld lost\n",
                (long long)changesPaced.blast.sent, changesRate, changesPaced.blast.seconds,
                (unsigned long long)changesPaced.handled, (long long)changesPaced.lost);

    // The highest offered rate the monitor takes without loss (under 0.1 %), in steps.
    if (findMax) {
        double best = 0;
        for (double r = 40000; r <= 200000; r += 20000) {
            const MonitorRun step = runMonitor(binDir, datagrams, qint64(r * 3), r);
            const double lossShare = double(step.lost) / std::max<qint64>(1, step.blast.sent);
            std::printf("offered %6.0f/s: %llu handled, %.2f %% lost\n", r, (unsigned long long)step.handled, 100 * lossShare);
            std::fflush(stdout);
            if (lossShare > 0.001)
                break;
            best = r;
        }
        std::printf("sustained:     %.0f datagrams/s without loss = %.0f %% of the plain loop\n", best, 100 * best / plainRate);
    }
    return 0;
}
