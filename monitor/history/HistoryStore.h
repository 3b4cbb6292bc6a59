#pragma once

#include "monitor/history/HistoryCheckpointer.h"
#include "monitor/history/HistoryDatabase.h"
#include "monitor/history/HistorySample.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The writing side of the port counter history: minute samples in, summed into hours
// and days as they end, each tier kept for its time (48 hours, 90 days, 5 years), and
// the whole kept within its size bound. GUI-free; the clock is the caller's.
//
// The bound: the database file never takes more than maxBytes minus a share kept for
// its write-ahead log (an eighth, at most 16 MB), which SQLite itself refuses to
// pass (max_page_count); the log is checkpointed into the file on a worker thread
// once it holds a quarter of its share (HistoryCheckpointer), so no commit runs it,
// and a write waits for a checkpoint before it adds to a log past half its share.
// Above 90 % of the file's share the store makes room down to 80 %, giving up
// detail before coverage: first the oldest minute samples that are already summed
// into hours (the last 2 hours of minutes stay), then the oldest hour samples already
// summed into days (the last 2 days of hours stay), last the oldest days and events.
class HistoryStore {
public:
    // One minute's worth, as the recorder collects it.
    struct PortSample {
        QString mac;
        History::Sample sample;
    };
    struct DeviceEvent {
        QString mac;
        History::Event event;
    };
    struct Batch {
        QList<PortSample> samples;
        QList<DeviceEvent> events;
        bool isEmpty() const { return samples.isEmpty() && events.isEmpty(); }
    };

    HistoryStore(QString path, qint64 maxBytes);

    // Opens (and makes) the file. A corrupted file is moved aside with the date in its
    // name (movedAside() says where) and a new one begins.
    bool open(const QDateTime &now);
    // Waits for a checkpoint in flight, then closes the file.
    void close();
    bool isOpen() const { return m_db.isOpen(); }

    // One minute's batch in one transaction; then, when an hour has ended, the sums of
    // finished hours and days, the expiry of each tier and the size check. A full file
    // gets room made and the batch is tried once more; a file found corrupted is moved
    // aside and the batch goes into a new one. False when it could not be written:
    // error() and trouble() say why.
    bool write(const Batch &batch, const QDateTime &now);

    // The hour's work after its first write (the sums of finished hours and days and
    // the expiry of each tier) costs a full fleet about a quarter of a second of CPU.
    // Spread, write() only starts it and maintain() does it a few devices at a time
    // (the monitor: 20 devices a second), so no single step holds the event loop up for
    // long; otherwise (the default) write() does it all at once.
    void setSpread(bool spread) { m_spread = spread; }
    // Does up to `devices` devices' worth of the work started; false on a failure
    // (error() and trouble()). Nothing to do is success.
    bool maintain(int devices);
    bool maintaining() const { return m_work.stage != Work::Idle; }

    // The steps write() takes, public for tests and the benchmark.
    bool writeSamples(const Batch &batch);
    bool startMaintenance(const QDateTime &now);
    bool keepWithinBound(const QDateTime &now);

    const QString &error() const { return m_db.error(); }
    HistoryDatabase::Trouble trouble() const { return m_db.trouble(); }
    const QString &movedAside() const { return m_movedAside; }
    const QString &path() const { return m_path; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The pages the file may take, and the share kept for the log.
    qint64 limitPages() const { return m_limitPages; }
    qint64 walBytes() const { return m_walBytes; }
    // How long the last and the slowest minute commit took, in microseconds.
    qint64 lastCommitUs() const { return m_lastCommitUs; }
    qint64 worstCommitUs() const { return m_worstCommitUs; }
    HistoryDatabase &database() { return m_db; }
    HistoryCheckpointer &checkpoints() { return m_checkpoints; }

    // The start of the local day an instant falls in, and of the next, in seconds since 1970.
    static qint64 dayStart(qint64 t);
    static qint64 nextDayStart(qint64 dayStart);

private:
    bool openOnce(const QDateTime &now);
    std::optional<qint64> deviceId(const QString &mac);
    std::optional<qint64> meta(const QString &key);
    bool setMeta(const QString &key, qint64 value);
    QList<qint64> deviceIds();
    // Runs `work` in one transaction, rolled back when it fails.
    bool inTransaction(const std::function<bool()> &work);
    // Sums the rows of `fromTable` in [from, to) of some devices into `toTable`, one row
    // per port and interval (`interval`: the SQL of an interval's start from t); tells
    // `summed` each interval written.
    bool sumInto(const QString &fromTable, const QString &toTable, const QString &interval, qint64 from, qint64 to,
                 const QList<qint64> &devices, const std::function<void(qint64)> &summed);
    // Sums the minutes of [from, to) into hours, and the hours of a day into the day, for
    // some devices in one transaction; `last` when they are the last of the range.
    bool rollHours(qint64 from, qint64 to, const QList<qint64> &devices, bool last);
    bool rollDay(qint64 day, const QList<qint64> &devices, bool last);
    // Deletes, device by device (one short transaction each), the rows of `table` before `before`.
    bool deleteBefore(const QString &table, qint64 before, const QList<qint64> &devices);
    // The oldest time in `table`, if it has rows.
    std::optional<qint64> oldest(const QString &table);
    // Deletes the oldest rows of `table` in steps of `step` seconds, never at or after
    // `cutoff`, until the file is down to `low` pages. True when it got there.
    bool shrink(const QString &table, qint64 step, qint64 cutoff, qint64 low, bool withEvents);
    bool recover(const QDateTime &now);
    // A checkpoint that failed since the last write, recorded as this write's failure.
    bool checkpointFailed();

    QString m_path;
    qint64 m_maxBytes;
    qint64 m_walBytes = 0;
    qint64 m_limitPages = 0;
    qint64 m_pageSize = 4096;
    HistoryDatabase m_db;
    // After the database: it stops (waiting for its worker) before the writer closes.
    HistoryCheckpointer m_checkpoints;
    QHash<QString, qint64> m_deviceIds;
    QString m_movedAside;
    qint64 m_lastCommitUs = 0;
    qint64 m_worstCommitUs = 0;
    qint64 m_checkedHour = -1;
    bool m_spread = false;
    // The hour's work in progress.
    struct Work {
        enum Stage { Idle, Hours, Days, Expire } stage = Idle;
        qint64 now = 0;
        qint64 hourFrom = 0;
        qint64 hourTo = 0;
        QList<qint64> devices;
        qsizetype next = 0;
        QList<qint64> days;
    };
    Work m_work;
};
