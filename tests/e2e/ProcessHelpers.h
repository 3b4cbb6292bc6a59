#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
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

// Today's system log and event log of the monitor on a root folder.
inline QByteArray systemLogIn(const QString &root)
{
    const QDate today = QDate::currentDate();
    return readFile(root + "/Log/" + today.toString("yyyyMM") + "/" + today.toString("dd") + ".log");
}
inline QByteArray eventLogIn(const QString &root)
{
    return readFile(root + "/Log/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
}

// Sends SIGTERM and waits for a clean exit.
inline bool terminate(QProcess &process, int timeoutMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(timeoutMs);
}

// Asks a simulator reading its commands on standard input to quit, and terminates
// it when it does not.
inline void quitSimulator(QProcess &sim)
{
    if (sim.state() == QProcess::NotRunning)
        return;
    sim.write("quit\n");
    if (!sim.waitForFinished(3000))
        terminate(sim);
}

// Starts `monitor` headless on the root folder `root` with the Cfg/Config.ini that
// `settings` writes for a candidate port, and starts it again on another port when
// someone took that one in between. The port it opened; 0 when it opened none.
inline quint16 startHeadlessMonitor(QProcess &monitor, const QString &root,
                                    const std::function<QByteArray(quint16 port)> &settings)
{
    for (int attempt = 0; attempt < MonitorPortAttempts; ++attempt) {
        const quint16 port = candidateMonitorPort();
        QFile config(root + "/Cfg/Config.ini");
        if (!QDir().mkpath(root + "/Cfg") || !config.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || config.write(settings(port)) < 0)
            return 0;
        config.close();
        monitor.setProgram(program("corvanel"));
        monitor.setArguments({"--headless", "--root", root});
        monitor.start();
        if (!monitor.waitForStarted())
            return 0;
        const QByteArray opened = QStringLiteral("UDP Server Port <%1>").arg(port).toUtf8();
        waitFor([&] { return systemLogIn(root).contains(opened) || monitor.state() == QProcess::NotRunning; });
        if (systemLogIn(root).contains(opened))
            return port;
        terminate(monitor);
    }
    return 0;
}

} // namespace e2e
