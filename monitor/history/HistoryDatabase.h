#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

// One connection to the history's SQLite file through Qt SQL, under a name of its
// own so several (the monitor's writer, a window's reader) live in one process.
//
// Tables (times are seconds since 1970, UTC; counts are what the counters grew by):
//   device(id, mac)
//   minute_sample, hour_sample, day_sample(device, t, port, tx_bytes, rx_bytes,
//       parity_errors, framing_errors, overrun_errors, state, reports)
//   event(device, t, port, what)      state changes, starts and clears
//   pending_day(t)                    days whose hours are kept but not yet summed
//   meta(key, value)                  rolled_hour: the last hour summed into hour_sample
// and the views samples and events, which show them with MAC and local time for
// anyone who opens the file with the sqlite3 shell.
class HistoryDatabase {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // What kind of trouble an error is.
    enum class Trouble { None, Corrupt, Full, ReadOnly, CannotOpen, Other };

    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    // Opens the file. ReadWrite creates it and its folder when missing, switches it to
    // WAL and makes the tables; `maxPages` (0: none) is the most pages the file may take.
    // ReadOnly never writes and takes no lock a writer would wait on.
    // False with error() and trouble() set when it cannot.
    bool open(const QString &path, Mode mode, qint64 maxPages = 0);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase &db() { return m_db; }
    const QString &path() const { return m_path; }

    // The last failure, as a sentence, and its kind.
    const QString &error() const { return m_error; }
    Trouble trouble() const { return m_trouble; }
    // Records a failure of a statement; returns false so callers can return it.
    bool fail(const QSqlError &error);
    static Trouble classify(const QSqlError &error);
    void clearTrouble()
    {
        m_trouble = Trouble::None;
        m_error.clear();
    }

    // Runs one statement; false (and the failure recorded) when it fails.
    bool exec(const QString &sql);
    // The integer the statement's first row begins with; nothing when it fails.
    std::optional<qint64> integer(const QString &sql);

    // Pages in use (not counting the free list), and the page size.
    qint64 usedPages();
    qint64 pageSize();

    // Moves a corrupted file (and its -wal and -shm) aside to
    // "History-corrupt-<yyyyMMdd-HHmmss>.sqlite" in its folder, so a new one can begin.
    // Returns the new name, or nothing when it could not be moved.
    static QString moveAside(const QString &path, const QDateTime &now);

private:
    bool makeSchema();

    QSqlDatabase m_db;
    QString m_name;
    QString m_path;
    QString m_error;
    Trouble m_trouble = Trouble::None;
};
