// Measures what one scrape of /metrics costs the monitor's thread with a full
// fleet: 200 devices of 16 ports, each with its state, counters (some wrapped)
// and reset requests. Next to it, in the same run, a plain loop that writes the
// same number of lines of the same shape with snprintf, and one that appends
// fixed text and numbers, about the least any page of that size costs. Also the whole request over loopback (gate, Qt HTTP Server,
// the page, the answer), as a scraper waits for it.
//
//   build/bin/metrics_scrape [--runs N]
//
// Nothing leaves loopback.
#include "bench/DeviceFrames.h"
#include "common/Clock.h"
#include "common/SoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/Engine.h"
#include "monitor/organisation/Monitor.h"
#include "monitor/ops/HttpService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const usage =
    "Usage: metrics_scrape [--runs N]\n"
    "\n"
    "Builds the metrics page of 200 devices x 16 ports N times in each format (default 101)\n"
    "and prints the median and slowest time next to a plain loop writing as many lines, then\n"
    "times whole GET /metrics requests over loopback.\n";

constexpr int Devices = 200;
constexpr int Ports = 16;

// The fleet as the monitor would know it after a while: every device started,
// informed, its ports' states and two rounds of counters (the first wraps).
void feed(Engine &engine)
{
    for (int d = 0; d < Devices; ++d) {
        engine.handleDatagram(benchFrame(d, 0xFF, 0, {}), "127.0.0.1", 40000);
        engine.handleDatagram(benchFrame(d, 0x10, 0, benchDeviceInfo(d)), "127.0.0.1", 40000);
        QByteArray states(16, '\x02');
        states[d % 16] = '\x01';
        engine.handleDatagram(benchFrame(d, 0x30, 0, states), "127.0.0.1", 40000);
        for (int p = 1; p <= Ports; ++p) {
            engine.handleDatagram(benchFrame(d, 0x72, quint8(p), benchCounters(4294960000u + p, 1000u * p, 3, 1, 1)),
                                  "127.0.0.1", 40000);
            engine.handleDatagram(benchFrame(d, 0x72, quint8(p), benchCounters(5000u * p, 2000u * p, 7, 3, 2)),
                                  "127.0.0.1", 40000);
        }
        engine.countResetRequest(engine.devices().back().mac, 3);
    }
}

struct Timing {
    double medianMs = 0;
    double slowestMs = 0;
};

template <typename Work>
Timing measure(int runs, Work work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// The same number of sample lines, of the same length, through snprintf into one buffer.
std::string plainLines(int lines, int lineBytes)
{
    std::string out;
    out.reserve(size_t(lines) * size_t(lineBytes + 8));
    char line[256];
    for (int i = 0; i < lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "corvanel_port_transmit_bytes_total{mac=\"02CB%08X\",port=\"%02d\"} %llu\n",
                                    i / Ports, i % Ports + 1, 4294967296ull + unsigned(i));
        out.append(line, size_t(std::max(0, std::min<int>(n, lineBytes))));
    }
    return out;
}

// The same lines with no formatting library at all: fixed text, the numbers by to_chars.
QByteArray rawLines(int lines)
{
    QByteArray out;
    out.reserve(qsizetype(lines) * 72);
    const QByteArray prefix = "corvanel_port_transmit_bytes_total{mac=\"02CB0000";
    for (int i = 0; i < lines; ++i) {
        out.append(prefix);
        char digits[32];
        const int device = i / Ports;
        digits[0] = "0123456789ABCDEF"[(device >> 12) & 15];
        digits[1] = "0123456789ABCDEF"[(device >> 8) & 15];
        digits[2] = "0123456789ABCDEF"[(device >> 4) & 15];
        digits[3] = "0123456789ABCDEF"[device & 15];
        out.append(digits, 4).append("\",port=\"");
        const int port = i % Ports + 1;
        digits[0] = char('0' + port / 10);
        digits[1] = char('0' + port % 10);
        out.append(digits, 2).append("\"} ");
        char *end = std::to_chars(digits, digits + sizeof digits - 1, 4294967296ull + unsigned(i)).ptr;
        *end++ = '\n';
        out.append(digits, end - digits);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 101;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        bool ok = false;
        if (args[i] == "--runs")
            runs = args.value(++i).toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "metrics_scrape: unknown or bad argument '%s'\nTry 'metrics_scrape --help'.\n",
                         qPrintable(args[i]));
            return 2;
        }
    }

    QTemporaryDir root;
    SilentSoundPlayer sound;
    ScriptedPrompter prompter;
    Monitor monitor(MonitorPaths::fromRoot(root.path()), SystemClock::instance(), sound, prompter);
    Engine &engine = monitor.engine();
    PortCounterTotals totals(engine);
    HttpService service(engine, totals);
    engine.startUp();
    feed(engine);

    const QByteArray text = service.metricsPage().render(ExpositionFormat::Text004);
    const int lines = int(text.count('\n'));
    const int samples = lines - int(text.count("\n#")) - (text.startsWith('#') ? 1 : 0);
    const int lineBytes = int(text.size() / std::max(1, lines));

    const Timing textTime = measure(runs, [&] { (void)service.metricsPage().render(ExpositionFormat::Text004); });
    const Timing openTime = measure(runs, [&] { (void)service.metricsPage().render(ExpositionFormat::OpenMetrics100); });
    std::size_t sink = 0;
    const Timing plainTime = measure(runs, [&] { sink += plainLines(lines, lineBytes).size(); });
    const Timing rawTime = measure(runs, [&] { sink += size_t(rawLines(lines).size()); });

    std::printf("page:           %d devices x %d ports, %d lines (%d samples), %lld bytes\n", Devices, Ports, lines, samples,
                (long long)text.size());
    std::printf("text 0.0.4:     median %.2f ms, slowest %.2f ms (%d builds)\n", textTime.medianMs, textTime.slowestMs, runs);
    std::printf("OpenMetrics:    median %.2f ms, slowest %.2f ms\n", openTime.medianMs, openTime.slowestMs);
    std::printf("plain loop:     median %.2f ms, slowest %.2f ms for %d lines of %d bytes (snprintf)\n", plainTime.medianMs,
                plainTime.slowestMs, lines, lineBytes);
    std::printf("plain append:   median %.2f ms, slowest %.2f ms for %d lines (fixed text, to_chars)\n", rawTime.medianMs,
                rawTime.slowestMs, lines);
    std::printf("ratio:          the page costs %.2f times the snprintf loop, %.2f times the plain append\n",
                textTime.medianMs / plainTime.medianMs, textTime.medianMs / rawTime.medianMs);

    // Whole requests, from a client thread, while this thread runs the monitor's event loop.
    HttpSettings settings;
    settings.port = 0;
    if (!service.start(settings)) {
        std::fprintf(stderr, "metrics_scrape: cannot open the HTTP endpoint\n");
        return 1;
    }
    const quint16 port = service.endpoint().port();
    std::vector<double> requestMs;
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (int i = 0; i < std::min(runs, 51); ++i) {
            QElapsedTimer t;
            t.start();
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                break;
            socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            qint64 received = 0;
            while (socket.waitForReadyRead(5000))
                received += socket.readAll().size();
            if (received > text.size())
                requestMs.push_back(t.nsecsElapsed() / 1e6);
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    client.join();
    std::sort(requestMs.begin(), requestMs.end());
    if (!requestMs.empty())
        std::printf("GET /metrics:   median %.2f ms, slowest %.2f ms over loopback (%zu requests)\n",
                    requestMs[requestMs.size() / 2], requestMs.back(), requestMs.size());
    return sink == 0 ? 1 : 0;
}
