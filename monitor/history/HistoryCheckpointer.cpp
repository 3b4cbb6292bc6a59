#include "monitor/history/HistoryCheckpointer.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

QAtomicInt checkpointNumber;

// One checkpoint on a connection made, used and removed in the calling thread.
HistoryCheckpointer::Result checkpoint(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    HistoryCheckpointer::Result result;
    result.ran = true;
    const QString name = QStringLiteral("history-checkpoint-%1").arg(checkpointNumber.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The writer's commit holds its lock for milliseconds; never wait long.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            result.error = db.lastError();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !q.next()) {
                result.error = q.lastError();
            } else {
                result.blocked = q.value(0).toInt() != 0;
                result.logFrames = q.value(1).toInt();
                result.copiedFrames = q.value(2).toInt();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    result.elapsedUs = timer.nsecsElapsed() / 1000;
    return result;
}

} // namespace

HistoryCheckpointer::HistoryCheckpointer()
{
    // One worker; it ends after a minute without work and a new one starts when
    // needed (each checkpoint makes its own connection, so no connection outlives it).
    m_pool.setMaxThreadCount(1);
}

HistoryCheckpointer::~HistoryCheckpointer() { stop(); }

void HistoryCheckpointer::setFile(const QString &path, qint64 checkpointBytes, qint64 waitBytes)
{
    wait();
    m_path = path;
    m_checkpointBytes = checkpointBytes;
    m_waitBytes = waitBytes;
    m_cleanSinceCommit = false;
    m_stopping = false;
}

qint64 HistoryCheckpointer::logBytes() const { return QFileInfo(m_path + QStringLiteral("-wal")).size(); }

bool HistoryCheckpointer::inFlight() const { return !m_collected && !m_running.isFinished(); }

void HistoryCheckpointer::start()
{
    if (m_stopping || m_path.isEmpty())
        return;
    collect();
    if (!m_collected)
        return;
    m_collected = false;
    m_commitsAtStart = m_commits;
    m_running = QtConcurrent::run(&m_pool, [path = m_path, hook = m_hook, stopping = &m_stopping] {
        if (hook)
            hook();
        if (stopping->load())
            return Result{};
        return checkpoint(path);
    });
}

void HistoryCheckpointer::collect()
{
    if (m_collected || !m_running.isFinished())
        return;
    m_collected = true;
    m_last = m_running.result();
    m_running = {};
    if (!m_last.ran)
        return;
    ++m_completed;
    if (m_last.error && !m_failure)
        m_failure = m_last.error;
    // Copied whole, with nothing committed since it began: the writer's next commit
    // starts the log anew.
    m_cleanSinceCommit = !m_last.error && !m_last.blocked && m_last.copiedFrames >= m_last.logFrames
        && m_commitsAtStart == m_commits;
}

void HistoryCheckpointer::committed()
{
    ++m_commits;
    m_cleanSinceCommit = false;
    collect();
    if (m_collected && logBytes() > m_checkpointBytes)
        start();
}

void HistoryCheckpointer::beforeWrite()
{
    collect();
    if (m_cleanSinceCommit || logBytes() <= m_waitBytes)
        return;
    // Past the second mark: everything committed must be copied before the log grows
    // on. The checkpoint in flight may have begun before the last commit; the one
    // after it runs while the writer waits, so it copies all unless a reader holds
    // part of the log (then the log grows, as it would with SQLite's own checkpoint).
    ++m_waits;
    for (int round = 0; round < 2 && !m_cleanSinceCommit && !m_stopping; ++round) {
        if (m_collected)
            start();
        wait();
        if (m_last.blocked || m_last.error)
            break;
    }
}

void HistoryCheckpointer::wait()
{
    if (m_collected)
        return;
    m_running.waitForFinished();
    collect();
}

void HistoryCheckpointer::stop()
{
    m_stopping = true;
    wait();
    m_pool.waitForDone();
}

std::optional<QSqlError> HistoryCheckpointer::takeFailure()
{
    collect();
    return std::exchange(m_failure, std::nullopt);
}
