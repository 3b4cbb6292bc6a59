#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <functional>

// Helpers for tests that run the real programs on loopback.
namespace e2e {

inline QString program(const char *name) { return QStringLiteral(TEST_BINARY_DIR "/") + name; }

// A port for the monitor's own server, which takes its port from Config.ini, refuses
// port 0 and binds it exclusively: the system hands out a port that is free now, and
// the caller checks that the monitor reports it open ("UDP Server Port <N>") and tries
// again with another when someone took it in between (see MonitorPortAttempts).
inline quint16 candidateMonitorPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
// How often a test starts the monitor on another port before it gives up.
constexpr int MonitorPortAttempts = 5;

// A UDP port on 127.0.0.1 that stays this test's own for as long as the object lives:
// somewhere to point a program's reports that nothing else can take meanwhile.
class HeldUdpPort {
public:
    HeldUdpPort() { m_socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_socket.localPort(); }
    QUdpSocket &socket() { return m_socket; }

private:
    QUdpSocket m_socket;
};

// Waits for a condition that another process brings about, running the event loop
// meanwhile; false when it did not come true within the time.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The port of the simulator's tool responder when it was started with --tool-port 0:
// it prints the port it bound; 0 when it did not within the time.
inline quint16 simToolPort(QProcess &sim, int timeoutMs = 10000)
{
    static const QRegularExpression line(QStringLiteral("tool responder on \\S+ port (\\d+)"));
    quint16 port = 0;
    waitFor([&] {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(sim.peek(1 << 16)));
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
        return port != 0 || sim.state() == QProcess::NotRunning;
    }, timeoutMs);
    return port;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends SIGTERM and waits for a clean exit.
inline bool terminate(QProcess &process, int timeoutMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(timeoutMs);
}

} // namespace e2e
