#pragma once

#include "monitor/alarms/Notification.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <deque>
#include <list>
#include <functional>
#include <memory>

class QProcess;
class QTimer;

// Runs the alarm command once per notification: the configured program with its
// configured arguments (never a shell, never a word from a device), the facts in
// its environment and as JSON on its standard input. At most `parallel` run at
// once; the others wait in a queue of at most `queueLimit`, and a notification that
// finds the queue full is dropped, counted and logged. A command still running
// after `timeoutMs` is killed with all it started. Its exit status and the start of
// its standard error go to the log.
class AlarmCommandRunner : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList command; // program, then arguments
        int timeoutMs = 10000;
        int parallel = 2;
        int queueLimit = 1000;
    };
    // The part of the standard error that is kept for the log.
    static constexpr int StderrKept = 400;

    AlarmCommandRunner(Options options, std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~AlarmCommandRunner() override;

    bool enabled() const { return !m_options.command.isEmpty(); }
    void run(const Notification &n);

    int running() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }
    quint64 dropped() const { return m_dropped; }
    quint64 finished() const { return m_finished; }
    quint64 killed() const { return m_killed; }

    // Ends every running command and forgets the queue (at shutdown), saying how
    // many notifications were not run.
    void stop();

signals:
    // A command ended (whatever its outcome) or could not start.
    void commandEnded();

private:
    struct Job {
        QString what;
        QByteArray input;
        QProcessEnvironment environment;
    };
    struct Running {
        Job job;
        std::unique_ptr<QProcess> process;
        std::unique_ptr<QTimer> timer;
        QByteArray stderrStart;
        bool timedOut = false;
    };

    Job jobFor(const Notification &n) const;
    void startNext();
    void start(Job job);
    void readStderr(Running &r);
    void ended(QProcess *process, bool failedToStart);
    void timeout(QProcess *process);
    Running *runningFor(QProcess *process);
    QString stderrText(const Running &r) const;

    Options m_options;
    std::function<void(const QString &)> m_log;
    QProcessEnvironment m_baseEnvironment;
    std::deque<Job> m_queue;
    std::list<Running> m_running;
    quint64 m_dropped = 0;
    quint64 m_finished = 0;
    quint64 m_killed = 0;
    bool m_stopping = false;
};
