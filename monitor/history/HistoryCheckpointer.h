#pragma once

#include <QFuture>
#include <QSqlError>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>

// Copies the history's write-ahead log back into the database file on a worker
// thread, so the minute's commit on the monitor's event loop never waits for it.
// SQLite would otherwise run this checkpoint inside whichever commit passed the
// log's threshold, syncing the file while the event loop waits.
//
// Each checkpoint opens a connection of its own in the worker thread, runs
// "PRAGMA wal_checkpoint(PASSIVE)" (it never blocks the writer, which goes on
// appending meanwhile) and closes it there: no SQLite handle is ever used by two
// threads. At most one runs at a time. The writer owns this object and asks for a
// checkpoint after a commit that leaves the log past its first mark; a write that
// finds the log past the second mark (twice the first) waits until a checkpoint
// has copied everything committed before it, so the log never passes the second
// mark by more than one write, as it never passed SQLite's own threshold by more.
// In between, the writer goes on while the worker copies.
class HistoryCheckpointer {
public:
    // What one checkpoint did (the three numbers of wal_checkpoint) or why it failed.
    struct Result {
        bool ran = false;       // false: skipped because the store was closing
        bool blocked = false;   // a reader kept part of the log from being copied
        int logFrames = -1;
        int copiedFrames = -1;
        qint64 elapsedUs = 0;   // how long it took the worker
        std::optional<QSqlError> error;
    };

    HistoryCheckpointer();
    // Waits for the checkpoint in flight.
    ~HistoryCheckpointer();
    HistoryCheckpointer(const HistoryCheckpointer &) = delete;
    HistoryCheckpointer &operator=(const HistoryCheckpointer &) = delete;

    // The database file, the log size past which a checkpoint is due, and the size
    // past which a write waits for one.
    void setFile(const QString &path, qint64 checkpointBytes, qint64 waitBytes);

    // After a commit: starts a checkpoint when the log has passed its mark and none
    // is in flight.
    void committed();
    // Before a write: when the log is past the second mark, makes sure a checkpoint
    // has copied everything committed, waiting for it (one that began before the last
    // commit is followed by another). Returns at once otherwise, and also when a
    // reader keeps the log from being copied whole.
    void beforeWrite();
    // Waits for the checkpoint in flight, if any.
    void wait();
    // Stops: the checkpoint in flight finishes (one not yet begun is skipped) and
    // nothing new starts until setFile() is called again.
    void stop();

    // The first failure since the last call, taken once: the writer reports it as it
    // reports a failed write.
    std::optional<QSqlError> takeFailure();
    bool inFlight() const;
    bool stopping() const { return m_stopping.load(); }
    // How many checkpoints ran, how many times a write waited, and the last one's
    // result (after wait()).
    int completed() const { return m_completed; }
    int waits() const { return m_waits; }
    const Result &lastResult() const { return m_last; }
    // The write-ahead log's size on disk now.
    qint64 logBytes() const;

    // For tests: runs in the worker thread before each checkpoint.
    void setBeforeEachCheckpoint(std::function<void()> hook) { m_hook = std::move(hook); }

private:
    void start();
    // Takes in the result of a finished checkpoint.
    void collect();

    QString m_path;
    qint64 m_checkpointBytes = 0;
    qint64 m_waitBytes = 0;
    QThreadPool m_pool;
    QFuture<Result> m_running;
    bool m_collected = true;
    // Commits so far, and the count when the checkpoint in flight began: one that
    // began before the last commit cannot have copied it.
    quint64 m_commits = 0;
    quint64 m_commitsAtStart = 0;
    bool m_cleanSinceCommit = false;
    int m_waits = 0;
    std::atomic<bool> m_stopping{false};
    std::optional<QSqlError> m_failure;
    Result m_last;
    int m_completed = 0;
    std::function<void()> m_hook;
};
