#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <functional>

// Helpers for tests that run the real programs on loopback.
namespace e2e {

inline QString program(const char *name) { return QStringLiteral(TEST_BINARY_DIR "/") + name; }

// A UDP port that was free a moment ago on 127.0.0.1.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Waits for a condition that another process brings about, polling the files it
// writes; false when it did not come true within the time.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return condition();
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

} // namespace e2e
