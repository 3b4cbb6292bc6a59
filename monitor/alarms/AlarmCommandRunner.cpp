/*
 * Each notification either starts a command at once, waits in m_queue, or is dropped when both are
 * full. A started command lives in m_running with its own QProcess and single-shot timer. The
 * process's signals lead to ended() or timeout(). ended() logs the outcome, frees the entry and
 * calls startNext(), which fills the freed slot from the queue. Once stop() has set m_stopping,
 * nothing starts again.
 */
#include "monitor/alarms/AlarmCommandRunner.h"

#include "common/TextCodec.h"
#include "monitor/alarms/NotificationText.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

AlarmCommandRunner::AlarmCommandRunner(Options options, std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_log(std::move(log))
{
    // A parallel limit below 1 would never start a command, so it becomes 1. A negative queue
    // limit becomes 0, so a notification that finds every slot busy is dropped at once.
    m_options.parallel = std::max(1, m_options.parallel);
    m_options.queueLimit = std::max(0, m_options.queueLimit);
    // The monitor's own environment (PATH, HOME, LANG...) without any variable of
    // ours it may have inherited: only the notification's facts carry those names.
    m_baseEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : NotificationText::environmentNames())
        m_baseEnvironment.remove(name);
}

AlarmCommandRunner::~AlarmCommandRunner() { stop(); }

AlarmCommandRunner::Job AlarmCommandRunner::jobFor(const Notification &n) const
{
    Job job;
    job.what = n.what();
    // One compact JSON object plus a newline; start() writes it to standard input once the process
    // runs.
    job.input = QJsonDocument(NotificationText::json(n)).toJson(QJsonDocument::Compact) + '\n';
    job.environment = m_baseEnvironment;
    // Values are inserted over the base environment, which no longer holds these names, so each
    // command sees only this notification's facts.
    for (const auto &[name, value] : NotificationText::environment(n))
        job.environment.insert(name, value);
    return job;
}

void AlarmCommandRunner::run(const Notification &n)
{
    if (!enabled() || m_stopping)
        return;
    // With parallel 2 and two commands running, a third notification is queued. With queueLimit
    // 1000 and 1000 already waiting, the next one is dropped and counted.
    if (int(m_running.size()) < m_options.parallel) {
        start(jobFor(n));
        return;
    }
    if (int(m_queue.size()) >= m_options.queueLimit) {
        ++m_dropped;
        m_log(QStringLiteral("Alarm command queue full (%1 waiting). Dropped %2; %3 dropped since start.")
                  .arg(m_options.queueLimit)
                  .arg(n.what())
                  .arg(m_dropped));
        return;
    }
    m_queue.push_back(jobFor(n));
}

void AlarmCommandRunner::startNext()
{
    while (!m_stopping && !m_queue.empty() && int(m_running.size()) < m_options.parallel) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        start(std::move(job));
    }
}

void AlarmCommandRunner::start(Job job)
{
    // m_running is a std::list, so this entry keeps its address while other entries are added or
    // erased. The handlers capture only the process pointer and look the entry up again with
    // runningFor().
    Running &r = m_running.emplace_back();
    r.job = std::move(job);
    r.process = std::make_unique<QProcess>();
    r.timer = std::make_unique<QTimer>();
    QProcess *process = r.process.get();
    // command is non-empty here, because run() returns early unless enabled().
    process->setProgram(m_options.command.first());
    process->setArguments(m_options.command.mid(1));
    process->setProcessEnvironment(r.job.environment);
    // Standard output is discarded. Standard error is the read channel, drained by readStderr().
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setReadChannel(QProcess::StandardError);
    // Its own process group, so a time-out ends whatever the command started too.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        if (Running *found = runningFor(process))
            readStderr(*found);
    });
    connect(process, &QProcess::finished, this, [this, process] { ended(process, false); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) // no finished() follows
            ended(process, true);
    });
    r.timer->setSingleShot(true);
    r.timer->setInterval(m_options.timeoutMs);
    connect(r.timer.get(), &QTimer::timeout, this, [this, process] { timeout(process); });
    process->start(QIODevice::ReadWrite);
    if (process->state() == QProcess::NotRunning)
        return; // it failed to start, and ended() has forgotten it already
    // The timer starts only after a successful start, so timeoutMs counts from launch. The input
    // is written once and the write channel closed, so a command reading its input to the end sees
    // end of file.
    r.timer->start();
    process->write(r.job.input);
    process->closeWriteChannel();
}

AlarmCommandRunner::Running *AlarmCommandRunner::runningFor(QProcess *process)
{
    // Linear search by pointer. It returns nullptr when ended() has already erased the entry and a
    // late signal still arrives.
    for (Running &r : m_running)
        if (r.process.get() == process)
            return &r;
    return nullptr;
}

void AlarmCommandRunner::readStderr(Running &r)
{
    // Only the start is kept; the rest is read and thrown away so a chatty command
    // never blocks on a full pipe.
    const QByteArray data = r.process->readAllStandardError();
    // With StderrKept 400, 350 bytes kept and 200 new bytes, only 50 are added. Reads after that
    // keep nothing.
    if (r.stderrStart.size() < StderrKept)
        r.stderrStart += data.left(StderrKept - r.stderrStart.size());
}

QString AlarmCommandRunner::stderrText(const Running &r) const
{
    // Empty or whitespace-only standard error adds nothing to the log line.
    const QByteArray text = r.stderrStart.trimmed();
    if (text.isEmpty())
        return {};
    return QStringLiteral(" stderr<%1>").arg(TextCodec::escapeForLog(text));
}

void AlarmCommandRunner::timeout(QProcess *process)
{
    Running *r = runningFor(process);
    // A timer that fires after the process has ended, or after its entry has gone, does nothing.
    if (!r || process->state() == QProcess::NotRunning)
        return;
    r->timedOut = true;
    // A negative pid signals the whole process group set up with setpgid in start(), reaching what
    // the command started. process->kill() then covers the child itself.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
}

void AlarmCommandRunner::ended(QProcess *process, bool failedToStart)
{
    // Returns quietly for a process no longer listed, such as a second end report.
    auto it = std::find_if(m_running.begin(), m_running.end(), [process](const Running &r) { return r.process.get() == process; });
    if (it == m_running.end())
        return;
    Running &r = *it;
    r.timer->stop();
    if (failedToStart) {
        m_log(QStringLiteral("Alarm command could not start. %1 <%2> %3")
                  .arg(r.job.what, m_options.command.first(), process->errorString()));
    } else {
        readStderr(r);
        // Counts every command that ran, whether killed, crashed or exited. A command that failed
        // to start is not counted.
        ++m_finished;
        const QString stderrPart = stderrText(r);
        if (r.timedOut) {
            ++m_killed;
            // timeoutMs 10000 prints "10", and 2500 prints "2.5".
            m_log(QStringLiteral("Alarm command killed after %1 s. %2%3")
                      .arg(QString::number(m_options.timeoutMs / 1000.0), r.job.what, stderrPart));
        } else if (process->exitStatus() == QProcess::CrashExit) {
            m_log(QStringLiteral("Alarm command crashed. %1%2").arg(r.job.what, stderrPart));
        } else {
            m_log(QStringLiteral("Alarm command exit %1. %2%3")
                      .arg(QString::number(process->exitCode()), r.job.what, stderrPart));
        }
    }
    // Deleted later: this runs inside the process's own signal.
    r.process.release()->deleteLater();
    // Ownership leaves the unique_ptrs before erase, so erasing the entry deletes neither object
    // while its signal is still running.
    r.timer.release()->deleteLater();
    m_running.erase(it);
    // The slot is free before startNext(), so a queued job can take it at once.
    emit commandEnded();
    startNext();
}

void AlarmCommandRunner::stop()
{
    // Repeated calls, such as the destructor's after an explicit stop(), do nothing.
    if (m_stopping)
        return;
    m_stopping = true;
    if (!m_queue.empty())
        m_log(QStringLiteral("Alarm commands not run at exit: %1.").arg(m_queue.size()));
    m_queue.clear();
    for (Running &r : m_running) {
        // Disconnected first, so the kills below cannot call ended() and erase entries while this
        // loop walks m_running.
        r.process->disconnect(this);
        r.timer->stop();
        const qint64 pid = r.process->processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        r.process->kill();
        // Waits up to a second for each command, so at most `parallel` seconds in all.
        r.process->waitForFinished(1000);
    }
    // Clearing the list destroys the unique_ptrs, deleting each QProcess and timer directly.
    m_running.clear();
}
