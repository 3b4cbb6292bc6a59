#include "monitor/history/HistoryCheckpointer.h"

#include <QAtomicInt>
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

void HistoryCheckpointer::setFile(const QString &path, qint64 markBytes)
{
    wait();
    m_path = path;
    m_markBytes = markBytes;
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
    // Copied whole: the writer's next commit starts the log anew.
    m_cleanSinceCommit = !m_last.error && !m_last.blocked && m_last.copiedFrames >= m_last.logFrames;
}

void HistoryCheckpointer::committed()
{
    m_cleanSinceCommit = false;
    collect();
    if (!m_collected)
        return;
    if (logBytes() > m_markBytes)
        start();
}

void HistoryCheckpointer::beforeWrite()
{
    collect();
    if (logBytes() <= m_markBytes)
        return;
    // Past the mark: a checkpoint must have run since the last commit, else the log
    // would grow on.
    if (m_cleanSinceCommit)
        return;
    if (m_collected)
        start();
    wait();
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
