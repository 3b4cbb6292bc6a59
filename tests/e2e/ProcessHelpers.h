#pragma once

#include <QCoreApplication>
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

// Sends SIGTERM and waits for a clean exit.
inline bool terminate(QProcess &process, int timeoutMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(timeoutMs);
}

} // namespace e2e
