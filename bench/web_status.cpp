// Measures what the web status page costs the monitor:
//   1. building /api/v1/fleet for 200 devices of 16 ports on the monitor's thread
//      (gathering from the engine and writing the JSON), median and 99th percentile,
//      next to a plain loop that writes the same values into a text of the same
//      size without looking anything up or escaping anything; and, for scale, the
//      HTML page of the same fleet and one device's JSON;
//   2. with --browsers: the real programs. A headless monitor with a simulated
//      fleet of 200 devices of 16 ports (on loopback), its CPU time read from
//      /proc while nobody looks, while 10 simulated browsers each load the page
//      and then fetch /api/v1/fleet every 2 s as its script does, and while nobody
//      looks again.
//
//   build/bin/web_status [--runs N] [--browsers] [--seconds S] [--clients C]
//
// Everything goes to 127.0.0.1 and 127.0.1.x.
#include "bench/DeviceFrames.h"
#include "bench/Figures.h"
#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/Engine.h"
#include "monitor/ops/HttpService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Devices = 200;
constexpr int Ports = 16;

volatile qsizetype sink = 0;

int argument(const QStringList &args, const char *name, int fallback)
{
    const qsizetype i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// The MAC text of bench device d (DeviceFrames.h).
QString macOf(int d) { return QStringLiteral("02CB0000%1").arg(d, 4, 16, QLatin1Char('0')).toUpper(); }

// One build measured many times: the CPU time of the thread and the wall time, in
// microseconds, and the size of what it made.
struct BuildCost {
    Figures cpuUs;
    Figures wallUs;
    qsizetype bytes = 0;
};

// The CPU time of the calling thread: what a build costs the monitor's thread,
// whatever else the machine runs meanwhile.
double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

template <typename Build>
BuildCost measure(int runs, Build build)
{
    std::vector<double> us;
    std::vector<double> wall;
    us.reserve(size_t(runs));
    wall.reserve(size_t(runs));
    qsizetype bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double start = threadCpuUs();
        const QByteArray out = build();
        us.push_back(threadCpuUs() - start);
        wall.push_back(double(elapsed.nsecsElapsed()) / 1000.0);
        bytes = out.size();
        sink = sink + out.size();
    }
    return {figures(std::move(us)), figures(std::move(wall)), bytes};
}

void print(const char *what, const BuildCost &c)
{
    std::printf("  %-48s median %6.0f us  p99 %6.0f us  (wall median %6.0f us)  %7lld bytes\n", what, c.cpuUs.median,
                c.cpuUs.p99, c.wallUs.median, (long long)c.bytes);
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

int buildCost(int runs)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("Cfg");
    QFile config(root.filePath("Cfg/Config.ini"));
    config.open(QIODevice::WriteOnly);
    config.write("[Config]\r\nserver_port=" + QByteArray::number(freeUdpPort()) + "\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n");
    config.close();
    // Times as the monitor's clock gives them: local, with their offset from UTC.
    const QDateTime start = QDateTime::currentDateTime();
    FakeClock clock(start.toOffsetFromUtc(start.offsetFromUtc()));
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    Engine engine(MonitorPaths::fromRoot(root.path()), clock, sound, prompter);
    PortCounterTotals totals(engine);
    HttpService service(engine, totals);
    engine.startUp();
    engine.cancelServerOpen();
    engine.stopAliveSupervision();
    engine.stopTreeUpdate();

    // 200 devices of 16 ports, as the dispatcher stores them: information, port
    // states, and two counter reports per port 2 s apart (so every port has a rate).
    QByteArray states(16, '\0');
    for (int p = 0; p < Ports; ++p)
        states[p] = char(p % 3);
    for (int d = 0; d < Devices; ++d) {
        engine.handleDatagram(benchFrame(d, 0xFF, 0, {}), "127.0.0.1", 5000);
        engine.handleDatagram(benchFrame(d, 0x10, 0, benchDeviceInfo(d)), "127.0.0.1", 5000);
        engine.handleDatagram(benchFrame(d, 0x30, 0, states), "127.0.0.1", 5000);
        for (int p = 1; p <= Ports; ++p)
            engine.handleDatagram(benchFrame(d, 0x72, quint8(p), benchCounters(1000u * quint32(p), 2000u * quint32(p), 1, 2, 3)),
                                  "127.0.0.1", 5000);
    }
    clock.advanceMs(2000);
    for (int d = 0; d < Devices; ++d)
        for (int p = 1; p <= Ports; ++p)
            engine.handleDatagram(benchFrame(d, 0x72, quint8(p), benchCounters(5000u * quint32(p), 6000u * quint32(p), 1, 2, 3)),
                                  "127.0.0.1", 5000);
    engine.TreeTimerTimer();

    StatusSite &site = service.site();
    site.setReuseWithinMs(0); // what one build costs
    const QByteArray sample = site.fleetJson().body;
    const QJsonObject summary = QJsonDocument::fromJson(sample).object()["summary"].toObject();
    if (summary["devices"].toInt() != Devices) {
        std::fprintf(stderr, "the fleet has %d devices, not %d\n", summary["devices"].toInt(), Devices);
        return 1;
    }

    // The plain loop: the same facts and port states written one after the other,
    // taken from ready-made UTF-8 texts, with no look-up and no escaping.
    struct PlainDevice {
        std::array<QByteArray, 11> facts;
        std::array<const char *, Ports> ports;
    };
    std::vector<PlainDevice> plain(Devices);
    static const char *const StateNames[] = {"unused", "closed", "connected"};
    for (int d = 0; d < Devices; ++d) {
        const Engine::DeviceFacts f = engine.devices()[d];
        plain[size_t(d)].facts = {f.mac.toUtf8(), f.displayName.toUtf8(), f.name.toUtf8(), f.group.toUtf8(),
                                  f.subGroup.toUtf8(), f.ip.toUtf8(), f.model.toUtf8(), f.firmware.toUtf8(),
                                  "up", "2007-05-09T10:00:00", "2007-05-09T10:00:02"};
        for (int p = 0; p < Ports; ++p)
            plain[size_t(d)].ports[size_t(p)] = StateNames[p % 3];
    }
    const BuildCost baseline = measure(runs, [&] {
        QByteArray out;
        out.reserve(sample.size());
        for (const PlainDevice &d : plain) {
            out += '{';
            for (const QByteArray &fact : d.facts) {
                out += "\"k\":\"";
                out += fact;
                out += "\",";
            }
            out += '[';
            for (const char *p : d.ports) {
                out += '"';
                out += p;
                out += "\",";
            }
            out += "]},";
        }
        while (out.size() < sample.size()) // the summary, names and events of the real one
            out += ' ';
        return out;
    });
    const BuildCost fleet = measure(runs, [&] { return site.fleetJson().body; });
    const BuildCost page = measure(runs, [&] { return site.fleetPage().body; });
    const BuildCost device = measure(runs, [&] { return site.deviceJson(QStringLiteral("/api/v1/devices/") + macOf(7)).body; });

    std::printf("web_status: %d devices x %d ports, %d runs each; CPU time of the monitor's thread per build\n"
                "(the wall time beside it grows with whatever else the machine runs); goal: /api/v1/fleet median under 5000 us\n",
                Devices, Ports, runs);
    print("plain loop writing the same values (baseline)", baseline);
    print("GET /api/v1/fleet (gather + JSON)", fleet);
    print("GET / (gather + HTML)", page);
    print("GET /api/v1/devices/<MAC> (16 ports)", device);
    std::printf("  /api/v1/fleet takes %.1f times the plain loop\n", fleet.cpuUs.median / std::max(1.0, baseline.cpuUs.median));
    engine.shutdown();
    return fleet.cpuUs.median < 5000 ? 0 : 3;
}

// CPU time (user + system) a process has used, in seconds, from /proc/PID/stat.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// One GET, waited for: the body, or nothing.
std::optional<QByteArray> fetchNow(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray raw;
    while (socket.waitForReadyRead(5000))
        raw += socket.readAll();
    raw += socket.readAll();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.1 200") || end < 0)
        return std::nullopt;
    return raw.mid(end + 4);
}

// A browser with the page open: it loads the page, its style and script, then
// fetches the fleet's JSON every 2 s, one request at a time, as the script does.
class Browser : public QObject {
public:
    Browser(quint16 port, int startAfterMs) : m_port(port)
    {
        QTimer::singleShot(startAfterMs, this, [this] {
            for (const char *path : {"/", "/static/status.css", "/static/status.js"})
                fetch(path);
            m_timer.start(2000);
        });
        connect(&m_timer, &QTimer::timeout, this, [this] { fetch("/api/v1/fleet"); });
    }
    quint64 requests = 0;
    quint64 answered = 0;
    quint64 pending = 0; // asked, and neither answered nor refused yet
    quint64 bytes = 0;

private:
    void fetch(const QByteArray &path)
    {
        ++requests;
        ++pending;
        auto *socket = new QTcpSocket(this);
        auto *received = new QByteArray;
        connect(socket, &QTcpSocket::connected, socket, [socket, path] {
            socket->write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n\r\n");
        });
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received] { *received += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, received] {
            *received += socket->readAll();
            --pending;
            if (received->startsWith("HTTP/1.1 200"))
                ++answered;
            bytes += quint64(received->size());
            delete received;
            socket->deleteLater();
        });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QTimer m_timer;
};

// Starts a program of the build with its errors on ours, or in `errorFile` when one
// is named; false (and why) when it does not start.
bool startProgram(QProcess &process, const QString &program, const QStringList &arguments, const QString &errorFile = {})
{
    process.setProgram(program);
    process.setArguments(arguments);
    if (errorFile.isEmpty())
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setStandardErrorFile(errorFile);
    process.start();
    if (process.waitForStarted())
        return true;
    std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
    return false;
}

void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

int browsersCost(const QStringList &args)
{
    const int seconds = argument(args, "--seconds", 30);
    const int clients = argument(args, "--clients", 10);
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir root;
    QDir(root.path()).mkpath("Cfg");

    // The monitor, on a UDP port that was free a moment ago (taken again if someone
    // else took it meanwhile), its HTTP endpoint on any free port.
    QProcess monitor;
    quint16 udpPort = 0;
    quint16 httpPort = 0;
    const QString logPath = root.filePath("Log/" + QDate::currentDate().toString("yyyyMM") + "/"
                                          + QDate::currentDate().toString("dd") + ".log");
    for (int attempt = 0; attempt < 5 && httpPort == 0; ++attempt) {
        udpPort = freeUdpPort();
        QFile config(root.filePath("Cfg/Config.ini"));
        config.open(QIODevice::WriteOnly);
        config.write("[Config]\r\nserver_port=" + QByteArray::number(udpPort) + "\r\nAlive_time=3\r\n");
        config.close();
        // The headless monitor prints a line per alarm (the simulated ports come and go):
        // kept in a file, shown only when the monitor does not start.
        if (!startProgram(monitor, bin + "/corvanel", {"--headless", "--root", root.path(), "--http", "127.0.0.1:0"},
                          root.filePath("monitor.err")))
            return 1;
        QElapsedTimer waited;
        waited.start();
        static const QRegularExpression line(QStringLiteral("HTTP Server <http://127\\.0\\.0\\.1:(\\d+)/>"));
        while (httpPort == 0 && monitor.state() == QProcess::Running && waited.elapsed() < 20000) {
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly))
                if (const QRegularExpressionMatch m = line.match(QString::fromUtf8(log.readAll())); m.hasMatch())
                    httpPort = quint16(m.captured(1).toUInt());
            monitor.waitForFinished(100);
        }
        if (httpPort == 0 && monitor.state() == QProcess::Running) {
            std::fprintf(stderr, "the monitor did not open its HTTP endpoint\n");
            return 1;
        }
    }
    if (httpPort == 0) {
        QFile errors(root.filePath("monitor.err"));
        errors.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "the monitor could not start:\n%s\n", errors.readAll().right(4000).constData());
        return 1;
    }

    QProcess sim;
    QStringList simArgs = {"--devices", QString::number(Devices), "--monitor", QStringLiteral("127.0.0.1:%1").arg(udpPort),
                           "--report-interval", "2000", "--tool-port", QString::number(freeUdpPort())};
    for (int d = 1; d <= Devices; ++d)
        simArgs << "--ports" << QStringLiteral("%1:16").arg(d);
    if (!startProgram(sim, bin + "/calderbeam-sim", simArgs))
        return 1;
    QElapsedTimer waited;
    waited.start();
    int up = 0;
    while (up < Devices && waited.elapsed() < 120000) {
        if (const std::optional<QByteArray> json = fetchNow(httpPort, "/api/v1/fleet"))
            up = QJsonDocument::fromJson(*json).object()["summary"].toObject()["up"].toInt();
        runFor(1);
    }
    if (up < Devices) {
        std::fprintf(stderr, "only %d of %d devices came up\n", up, Devices);
        return 1;
    }
    runFor(5); // every port has reported

    auto share = [&](const char *what) {
        const double cpu0 = cpuSeconds(monitor.processId());
        QElapsedTimer wall;
        wall.start();
        runFor(seconds);
        const double used = cpuSeconds(monitor.processId()) - cpu0;
        const double percent = 100.0 * used / (double(wall.elapsed()) / 1000.0);
        std::printf("  %-58s %6.2f %% of one core\n", what, percent);
        return percent;
    };
    std::printf("web_status --browsers: monitor with %d devices x %d ports reporting every 2 s, %d s per phase\n", Devices,
                Ports, seconds);
    const double quiet1 = share("nobody looking (baseline)");
    std::vector<std::unique_ptr<Browser>> browsers;
    for (int c = 0; c < clients; ++c)
        browsers.push_back(std::make_unique<Browser>(httpPort, c * 2000 / clients));
    const double looking = share(qPrintable(QStringLiteral("%1 browsers, each fetching /api/v1/fleet every 2 s").arg(clients)));
    quint64 requests = 0, answered = 0, pending = 0, bytes = 0;
    for (const auto &b : browsers) {
        requests += b->requests;
        answered += b->answered;
        pending += b->pending;
        bytes += b->bytes;
    }
    browsers.clear();
    const double quiet2 = share("nobody looking again (baseline)");
    const double cost = looking - (quiet1 + quiet2) / 2;
    std::printf("  the browsers cost the monitor %.2f %% of one core (goal: under 2 %%); %llu of %llu requests answered "
                "(%llu on their way when the phase ended), %.0f kB a second\n",
                cost, (unsigned long long)answered, (unsigned long long)requests, (unsigned long long)pending,
                double(bytes) / 1024.0 / seconds);

    sim.write("quit\n");
    if (!sim.waitForFinished(5000))
        sim.kill();
    monitor.terminate();
    if (!monitor.waitForFinished(10000))
        monitor.kill();
    return cost < 2.0 ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--browsers"))
        return browsersCost(args);
    return buildCost(argument(args, "--runs", 300));
}
