#pragma once

// What the fleet benchmarks share: a simulated fleet started from beside the program, on
// loopback only, and tolvenic run against it as an operator would.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QUdpSocket>

#include <cstdio>

namespace FleetBench {

// The value after `name` on the command line, or `fallback`.
inline QString option(const QStringList &args, const char *name, const QString &fallback)
{
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

inline QString program(const char *name) { return QCoreApplication::applicationDirPath() + "/" + name; }

// A port free on 127.0.0.1 (the tool) and 127.0.0.2 (the simulator's shared responder).
inline quint16 freePortOnBoth()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket a, b;
        if (a.bind(QHostAddress("127.0.0.1"), 0) && b.bind(QHostAddress("127.0.0.2"), a.localPort()))
            return a.localPort();
    }
    return 0;
}

// calderbeam-sim with `devices` devices, device n answering the tool on 127.0.1.n.
class Simulator {
public:
    bool start(int devices, quint16 toolPort, const QStringList &extra = {})
    {
        m_monitorSink.bind(QHostAddress("127.0.0.1"), 0); // their monitor reports go nowhere harmful
        m_process.setProgram(program("calderbeam-sim"));
        m_process.setArguments(QStringList{"--devices", QString::number(devices), "--monitor",
                                           QStringLiteral("127.0.0.1:%1").arg(m_monitorSink.localPort()),
                                           "--tool-bind", "127.0.0.2", "--tool-port", QString::number(toolPort),
                                           "--report-interval", "60000", "--info-interval", "0"}
                               + extra);
        m_process.start();
        if (!m_process.waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(m_process.program()));
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!m_process.peek(4096).contains("devices reporting") && waited.elapsed() < 10000)
            m_process.waitForReadyRead(100);
        return m_process.peek(4096).contains("devices reporting");
    }
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QUdpSocket m_monitorSink;
    QProcess m_process;
};

struct Run {
    int exitCode = -1;
    qint64 ms = 0;
    QByteArray out;
    QByteArray err;
};

// tolvenic from beside the program, listening on 127.0.0.1 and "broadcasting" to 127.0.0.2.
inline Run tolvenic(quint16 port, const QStringList &arguments, int timeoutMs = 4 * 3600 * 1000)
{
    QProcess process;
    process.setProgram(program("tolvenic"));
    process.setArguments(QStringList{"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "--port", QString::number(port)}
                         + arguments);
    Run run;
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.ms = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QString macOf(int n) { return QStringLiteral("02-CB-00-00-%1-%2").arg(n >> 8, 2, 16, QChar('0')).arg(n & 0xFF, 2, 16, QChar('0')).toUpper(); }

} // namespace FleetBench
