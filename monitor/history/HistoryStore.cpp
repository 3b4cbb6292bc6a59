/*
 * Keeps the SQLite history file within a size bound and holds its three tiers. write() runs each
 * minute: it opens the file if needed and inserts samples and events in one transaction. When the
 * hour changes, it starts maintenance, and unless spread it runs that maintenance at once; then it
 * trims the file near its bound. Maintenance is a staged job in m_work (Hours, Days, Expire) that
 * maintain() advances one slice of devices at a time. Errors go to m_db, and recover() moves a
 * corrupt file aside and opens a new one.
 */
#include "monitor/history/HistoryStore.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTimeZone>

#include <limits>
#include <set>

namespace {

constexpr qint64 Hour = 3600;
constexpr qint64 Day = 86400;
constexpr qint64 MaxWalBytes = 16 * 1024 * 1024;

// Same round-down as for minutes: 7200 stays 7200, 7300 gives 7200, and -1 gives -3600.
qint64 hourOf(qint64 t) { return t - ((t % Hour) + Hour) % Hour; }

// The columns a sample row carries after its device and time.
const char *const SumColumns = "port, sum(tx_bytes), sum(rx_bytes), sum(parity_errors), sum(framing_errors), "
                               "sum(overrun_errors), state, sum(reports), max(t)";

} // namespace

HistoryStore::HistoryStore(QString path, qint64 maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes)
{
    // The log's share is an eighth of the bound, kept between 32 KiB and 16 MiB: a bound of 256 MB
    // gives 16 MiB, and 1 MB gives 128 KiB.
    m_walBytes = qBound<qint64>(32 * 1024, m_maxBytes / 8, MaxWalBytes);
}

qint64 HistoryStore::dayStart(qint64 t)
{
    // Local time decides where a day begins, so day boundaries follow the machine's time zone and
    // daylight saving.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(t).toLocalTime();
    return local.date().startOfDay().toSecsSinceEpoch();
}

qint64 HistoryStore::nextDayStart(qint64 start)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(start).toLocalTime();
    // Adding a calendar day and taking its start gives the next local midnight, so the result need
    // not be start + 86400.
    return local.date().addDays(1).startOfDay().toSecsSinceEpoch();
}

bool HistoryStore::open(const QDateTime &now)
{
    m_movedAside.clear();
    // Only a corrupt file is moved aside and replaced. Other failures return false and leave the
    // file alone.
    if (openOnce(now))
        return true;
    if (m_db.trouble() == HistoryDatabase::Trouble::Corrupt)
        return recover(now);
    return false;
}

bool HistoryStore::openOnce(const QDateTime &)
{
    // Reopening forgets the cached device ids, the checked hour and any half-done maintenance, so
    // they are rebuilt from the file.
    m_deviceIds.clear();
    m_checkedHour = -1;
    m_work = Work{};
    // The page size is SQLite's default until the file says otherwise.
    m_limitPages = (m_maxBytes - m_walBytes) / m_pageSize;
    if (!m_db.open(m_path, HistoryDatabase::Mode::ReadWrite, m_limitPages))
        return false;
    m_pageSize = m_db.pageSize();
    // Recomputed with the file's own page size. A 256 MB bound, a 16 MiB log share and 4096-byte
    // pages give 61440 pages for the data.
    m_limitPages = (m_maxBytes - m_walBytes) / m_pageSize;
    // The log is checkpointed into the file on the worker, never inside a commit,
    // from a quarter of its share on; a write waits for that once the log holds half
    // its share. The first commit after a checkpoint begins the log anew and cuts its
    // file back to the quarter.
    const qint64 checkpointBytes = qMax<qint64>(8, m_walBytes / 4 / m_pageSize) * m_pageSize;
    // With those numbers, checkpointBytes is 1024 pages (4 MiB) and waitBytes is 8 MiB. The floor
    // of 8 pages keeps a small bound from giving zero.
    const qint64 waitBytes = 2 * checkpointBytes;
    // max_page_count makes SQLite refuse to grow the file past the bound. wal_autocheckpoint=0
    // turns off SQLite's own checkpoints, leaving them to m_checkpoints.
    if (!m_db.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(m_limitPages))
        || !m_db.exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(checkpointBytes))
        || !m_db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"))) {
        m_db.close();
        return false;
    }
    m_checkpoints.setFile(m_path, checkpointBytes, waitBytes);
    return true;
}

void HistoryStore::close()
{
    // The checkpoint worker is stopped before the connection is closed.
    m_checkpoints.stop();
    m_db.close();
}

bool HistoryStore::checkpointFailed()
{
    // A failure of the checkpoint worker is taken over as the store's error, so the calling write
    // reports it.
    const std::optional<QSqlError> failure = m_checkpoints.takeFailure();
    if (!failure)
        return false;
    m_db.fail(*failure);
    return true;
}

bool HistoryStore::recover(const QDateTime &now)
{
    const HistoryDatabase::Trouble trouble = m_db.trouble();
    // Trouble and message are read before close(), so the failure text can still name the first
    // error.
    const QString error = m_db.error();
    close();
    const QString aside = HistoryDatabase::moveAside(m_path, now);
    // When the file cannot be moved, the first error is kept with a note, and the native code is
    // set only if the trouble was Corrupt.
    if (aside.isEmpty()) {
        m_db.fail(QSqlError(QStringLiteral("%1; it could not be moved aside").arg(error), {}, QSqlError::UnknownError,
                            trouble == HistoryDatabase::Trouble::Corrupt ? QStringLiteral("11") : QString()));
        return false;
    }
    m_movedAside = aside;
    // A new file is opened at the path of the one moved aside.
    return openOnce(now);
}

bool HistoryStore::write(const Batch &batch, const QDateTime &now)
{
    m_movedAside.clear();
    // Trouble is cleared so every check below reflects only this call.
    m_db.clearTrouble();
    if (!isOpen() && !open(now))
        return false;
    // A failed checkpoint ends this write before anything is inserted. A corrupt file is replaced
    // at once, so the next write goes to the new file.
    if (checkpointFailed()) {
        if (trouble() == HistoryDatabase::Trouble::Corrupt)
            recover(now);
        return false;
    }
    bool ok = writeSamples(batch);
    if (!ok && trouble() == HistoryDatabase::Trouble::Full) {
        // The file reached its bound before the size check caught it: make room, once.
        keepWithinBound(now);
        // The second try runs after keepWithinBound() has freed old rows, and it is made only
        // once.
        ok = writeSamples(batch);
    }
    // On corruption the file is replaced, and the same batch goes into the new one.
    if (!ok && trouble() == HistoryDatabase::Trouble::Corrupt && recover(now))
        ok = writeSamples(batch);
    if (!ok)
        return false;
    const qint64 hour = hourOf(now.toSecsSinceEpoch());
    // Maintenance starts at most once per clock hour, on the first write in that hour that gets
    // this far.
    if (hour != m_checkedHour) {
        if (!startMaintenance(now)) {
            if (trouble() == HistoryDatabase::Trouble::Corrupt)
                recover(now);
            return false;
        }
        m_checkedHour = hour;
    }
    // Without spreading, the whole job runs here in one go. With spreading, HistoryRecorder
    // advances it DevicesPerTick devices a second.
    if (!m_spread && !maintain(std::numeric_limits<int>::max())) {
        if (trouble() == HistoryDatabase::Trouble::Corrupt)
            recover(now);
        return false;
    }
    // Trouble left by a retried insert no longer counts once the write itself has succeeded.
    m_db.clearTrouble();
    keepWithinBound(now);
    // Tells m_checkpoints of the commits made by trimming.
    m_checkpoints.committed();
    // From here, only trouble raised by trimming can still make the write fail.
    if (trouble() == HistoryDatabase::Trouble::None)
        return true;
    if (trouble() == HistoryDatabase::Trouble::Corrupt)
        recover(now);
    return false;
}

std::optional<qint64> HistoryStore::deviceId(const QString &mac)
{
    // Ids are cached per MAC. A miss looks the device up and, when it is unknown, inserts it
    // inside the caller's transaction.
    const auto it = m_deviceIds.constFind(mac);
    if (it != m_deviceIds.constEnd())
        return *it;
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT id FROM device WHERE mac = ?"));
    q.addBindValue(mac);
    if (!q.exec()) {
        m_db.fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        QSqlQuery insert(m_db.db());
        insert.prepare(QStringLiteral("INSERT INTO device(mac) VALUES(?)"));
        insert.addBindValue(mac);
        if (!insert.exec()) {
            m_db.fail(insert.lastError());
            return std::nullopt;
        }
        // The new row's id is cached for the rest of the batch.
        return m_deviceIds[mac] = insert.lastInsertId().toLongLong();
    }
    return m_deviceIds[mac] = q.value(0).toLongLong();
}

bool HistoryStore::writeSamples(const Batch &batch)
{
    // An empty batch writes nothing and opens no transaction.
    if (batch.isEmpty())
        return true;
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase &db = m_db.db();
    const bool written = inTransaction([&] {
        // Sixteen rows a statement (a device's ports): a minute of a full fleet is 200
        // statements instead of 3,200. A minute written twice (the monitor restarted
        // within it) adds up.
        auto insertSql = [](int rows) {
            QString sql = QStringLiteral("INSERT INTO minute_sample VALUES");
            for (int r = 0; r < rows; ++r)
                sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            return sql
                + QStringLiteral(
                       " ON CONFLICT(device, t, port) DO UPDATE SET"
                       " tx_bytes = tx_bytes + excluded.tx_bytes, rx_bytes = rx_bytes + excluded.rx_bytes,"
                       " parity_errors = parity_errors + excluded.parity_errors,"
                       " framing_errors = framing_errors + excluded.framing_errors,"
                       " overrun_errors = overrun_errors + excluded.overrun_errors, state = excluded.state,"
                       " reports = reports + excluded.reports");
        };
        constexpr int RowsPerStatement = 16;
        QSqlQuery many(db);
        QSqlQuery one(db);
        if (!many.prepare(insertSql(RowsPerStatement)))
            return m_db.fail(many.lastError());
        if (!one.prepare(insertSql(1)))
            return m_db.fail(one.lastError());
        const qsizetype count = batch.samples.size();
        for (qsizetype first = 0; first < count;) {
            // For example, 35 samples go as two 16-row statements and then three single-row ones,
            // so each exec binds exactly the rows its statement has.
            const bool full = count - first >= RowsPerStatement;
            QSqlQuery &insert = full ? many : one;
            const int rows = full ? RowsPerStatement : 1;
            for (int r = 0; r < rows; ++r) {
                const PortSample &p = batch.samples[first + r];
                const std::optional<qint64> id = deviceId(p.mac);
                if (!id)
                    return false;
                const History::Sample &s = p.sample;
                // Each row takes ten placeholders in the table's column order: device, time, port,
                // the five counters, state and reports.
                const int at = r * 10;
                insert.bindValue(at, *id);
                insert.bindValue(at + 1, s.time);
                insert.bindValue(at + 2, s.port);
                // Counters are bound as signed 64-bit values, the integer type SQLite stores.
                for (int i = 0; i < PortCounters::Count; ++i)
                    insert.bindValue(at + 3 + i, qint64(s.counts[size_t(i)]));
                insert.bindValue(at + 8, s.state);
                insert.bindValue(at + 9, s.reports);
            }
            if (!insert.exec())
                return m_db.fail(insert.lastError());
            first += rows;
        }
        QSqlQuery event(db);
        if (!event.prepare(QStringLiteral("INSERT INTO event VALUES(?, ?, ?, ?)")))
            return m_db.fail(event.lastError());
        // Events go into the same transaction as the samples, so a failure drops both together.
        for (const DeviceEvent &e : batch.events) {
            const std::optional<qint64> id = deviceId(e.mac);
            if (!id)
                return false;
            event.bindValue(0, *id);
            event.bindValue(1, e.event.time);
            event.bindValue(2, e.event.port);
            event.bindValue(3, e.event.what);
            if (!event.exec())
                return m_db.fail(event.lastError());
        }
        return true;
    });
    if (!written) {
        // Ids given out inside the transaction are gone with it.
        m_deviceIds.clear();
        return false;
    }
    // The time of the whole transaction is kept along with the worst seen so far.
    m_lastCommitUs = timer.nsecsElapsed() / 1000;
    m_worstCommitUs = qMax(m_worstCommitUs, m_lastCommitUs);
    return true;
}

std::optional<qint64> HistoryStore::meta(const QString &key)
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        m_db.fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    // A missing key gives nullopt without setting any trouble. A failed read also gives nullopt
    // but sets trouble, which is how callers tell the two apart.
    return q.value(0).toLongLong();
}

bool HistoryStore::setMeta(const QString &key, qint64 value)
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta VALUES(?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    return q.exec() || m_db.fail(q.lastError());
}

QList<qint64> HistoryStore::deviceIds()
{
    QList<qint64> ids;
    QSqlQuery q(m_db.db());
    if (!q.exec(QStringLiteral("SELECT id FROM device ORDER BY id"))) {
        m_db.fail(q.lastError());
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

bool HistoryStore::startMaintenance(const QDateTime &now)
{
    // Work left from the hour before goes on first; this hour's is taken up after it.
    if (m_work.stage != Work::Idle)
        return true;
    // Clearing first lets a missing rolled_hour be told apart from a failed read.
    m_db.clearTrouble();
    const std::optional<qint64> rolled = meta(QStringLiteral("rolled_hour"));
    if (m_db.trouble() != HistoryDatabase::Trouble::None)
        return false;
    m_work = Work{};
    m_work.now = now.toSecsSinceEpoch();
    // The hours to sum run from the one after the last rolled hour up to, but not including, the
    // current hour. rolled_hour 36000 and now 43500 give [39600, 43200). On a new file hourFrom is
    // 0, so all earlier minutes are summed.
    m_work.hourFrom = rolled ? *rolled + Hour : 0;
    m_work.hourTo = hourOf(m_work.now);
    // The device list is fixed when the job starts, so devices added later wait for the next job.
    m_work.devices = deviceIds();
    m_work.stage = Work::Hours;
    return m_db.trouble() == HistoryDatabase::Trouble::None;
}

bool HistoryStore::maintain(int devices)
{
    if (checkpointFailed())
        return false;
    while (m_work.stage != Work::Idle && devices > 0) {
        // The budget is shared across stages. With a budget of 20 and 12 devices, Hours takes all
        // 12, and the 8 left go on to the next stage in the same call.
        const QList<qint64> slice = m_work.devices.mid(m_work.next, devices);
        devices -= int(slice.size());
        m_work.next += slice.size();
        // last is true when this slice reaches the end of the list. That also holds for an empty
        // list, so an empty device table still moves through every stage.
        const bool last = m_work.next >= m_work.devices.size();
        switch (m_work.stage) {
        case Work::Idle:
            break;
        case Work::Hours:
            // An empty hour range skips summing but still moves on to days and expiry.
            if (m_work.hourFrom < m_work.hourTo && !rollHours(m_work.hourFrom, m_work.hourTo, slice, last))
                return false;
            if (last) {
                // The days whose every hour is summed now.
                QSqlQuery q(m_db.db());
                if (!q.exec(QStringLiteral("SELECT t FROM pending_day ORDER BY t")))
                    return m_db.fail(q.lastError());
                // A pending day is ready only once hourTo has reached its next local midnight,
                // that is, when all its hours are in hour_sample.
                while (q.next())
                    if (nextDayStart(q.value(0).toLongLong()) <= m_work.hourTo)
                        m_work.days.append(q.value(0).toLongLong());
                m_work.stage = m_work.days.isEmpty() ? Work::Expire : Work::Days;
                m_work.next = 0;
            }
            break;
        case Work::Days:
            // Days go one at a time, each over all devices, before the next day starts.
            if (!rollDay(m_work.days.first(), slice, last))
                return false;
            if (last) {
                m_work.days.removeFirst();
                m_work.next = 0;
                if (m_work.days.isEmpty())
                    m_work.stage = Work::Expire;
            }
            break;
        case Work::Expire: {
            using History::Resolution;
            const qint64 t = m_work.now;
            // Each tier keeps the rows newer than its own retention, and events are kept as long
            // as day rows.
            if (!deleteBefore(QStringLiteral("minute_sample"), t - History::retentionSeconds(Resolution::Minute), slice)
                || !deleteBefore(QStringLiteral("hour_sample"), t - History::retentionSeconds(Resolution::Hour), slice)
                || !deleteBefore(QStringLiteral("day_sample"), t - History::retentionSeconds(Resolution::Day), slice)
                || !deleteBefore(QStringLiteral("event"), t - History::retentionSeconds(Resolution::Day), slice))
                return false;
            if (last)
                m_work = Work{};
            break;
        }
        }
        if (slice.isEmpty() && !last)
            break;
    }
    return true;
}

bool HistoryStore::inTransaction(const std::function<bool()> &work)
{
    QSqlDatabase &db = m_db.db();
    // m_checkpoints is told before the transaction begins and again after it commits.
    m_checkpoints.beforeWrite();
    if (!db.transaction())
        return m_db.fail(db.lastError());
    if (!work()) {
        // The rollback undoes everything work() did, and work() records its own failure.
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        m_db.fail(db.lastError());
        // A failed commit is rolled back so the connection is not left inside a transaction.
        db.rollback();
        return false;
    }
    m_checkpoints.committed();
    return true;
}

bool HistoryStore::sumInto(const QString &fromTable, const QString &toTable, const QString &interval, qint64 from,
                           qint64 to, const QList<qint64> &devices, const std::function<void(qint64)> &summed)
{
    // The interval expression decides the grouping: "(t / 3600) * 3600" groups minutes by hour,
    // while a constant day start puts all hours of the range into one row per port. max(t) is
    // selected only so the bare state column comes from the latest row, and it is the one column
    // not copied.
    QSqlQuery select(m_db.db());
    QSqlQuery insert(m_db.db());
    // With one max() in the query, SQLite takes `state` from the row of the interval's
    // last sample.
    if (!select.prepare(QStringLiteral("SELECT %1 AS i, %2 FROM %3 WHERE device = ? AND t >= ? AND t < ? GROUP BY i, port")
                            .arg(interval, QLatin1String(SumColumns), fromTable)))
        return m_db.fail(select.lastError());
    if (!insert.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(toTable)))
        return m_db.fail(insert.lastError());
    for (qint64 id : devices) {
        select.bindValue(0, id);
        select.bindValue(1, from);
        select.bindValue(2, to);
        if (!select.exec())
            return m_db.fail(select.lastError());
        while (select.next()) {
            const qint64 start = select.value(0).toLongLong();
            insert.bindValue(0, id);
            insert.bindValue(1, start);
            // Select columns 1 to 8 (port, the five sums, state and reports) fill insert positions
            // 2 to 9, after device and start.
            for (int c = 1; c <= 8; ++c)
                insert.bindValue(c + 1, select.value(c));
            if (!insert.exec())
                return m_db.fail(insert.lastError());
            // The callback receives the start of each interval written, and rollHours uses it to
            // note the local days touched.
            if (summed)
                summed(start);
        }
    }
    return true;
}

bool HistoryStore::rollHours(qint64 from, qint64 to, const QList<qint64> &devices, bool last)
{
    return inTransaction([&] {
        std::set<qint64> days;
        if (!sumInto(QStringLiteral("minute_sample"), QStringLiteral("hour_sample"), QStringLiteral("(t / 3600) * 3600"), from,
                     to, devices, [&](qint64 hour) { days.insert(dayStart(hour)); }))
            return false;
        QSqlQuery pending(m_db.db());
        // INSERT OR IGNORE keeps one pending row per day, however many of its hours were summed.
        pending.prepare(QStringLiteral("INSERT OR IGNORE INTO pending_day VALUES(?)"));
        for (qint64 day : days) {
            pending.bindValue(0, day);
            if (!pending.exec())
                return m_db.fail(pending.lastError());
        }
        // Once every device's hours are in, the range is done.
        return !last || setMeta(QStringLiteral("rolled_hour"), to - Hour);
    });
}

bool HistoryStore::rollDay(qint64 day, const QList<qint64> &devices, bool last)
{
    return inTransaction([&] {
        // The day's own start is the interval, so every hour from that start to the next local
        // midnight is summed into one row per port.
        if (!sumInto(QStringLiteral("hour_sample"), QStringLiteral("day_sample"), QString::number(day), day,
                     nextDayStart(day), devices, {}))
            return false;
        // The day stays pending until the last slice of devices is done, so a job stopped halfway
        // sums it again.
        if (!last)
            return true;
        QSqlQuery done(m_db.db());
        done.prepare(QStringLiteral("DELETE FROM pending_day WHERE t = ?"));
        done.addBindValue(day);
        return done.exec() || m_db.fail(done.lastError());
    });
}

bool HistoryStore::deleteBefore(const QString &table, qint64 before, const QList<qint64> &devices)
{
    QSqlQuery q(m_db.db());
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE device = ? AND t < ?").arg(table)))
        return m_db.fail(q.lastError());
    // Each statement is a commit of its own.
    for (qint64 id : devices) {
        m_checkpoints.beforeWrite();
        q.bindValue(0, id);
        q.bindValue(1, before);
        if (!q.exec())
            return m_db.fail(q.lastError());
        m_checkpoints.committed();
    }
    return true;
}

// Gives nullopt when the table has no rows or the query fails.
std::optional<qint64> HistoryStore::oldest(const QString &table)
{
    QSqlQuery q(m_db.db());
    // A device at a time, along the key: no scan of the whole table.
    if (!q.exec(QStringLiteral("SELECT min(m) FROM (SELECT (SELECT min(t) FROM %1 WHERE device = d.id) AS m FROM device d)")
                    .arg(table))) {
        m_db.fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool HistoryStore::shrink(const QString &table, qint64 step, qint64 cutoff, qint64 low, bool withEvents)
{
    while (m_db.usedPages() > low) {
        const std::optional<qint64> first = oldest(table);
        // Stops when nothing older than cutoff is left. The false result makes keepWithinBound go
        // on to the next tier.
        if (!first || *first >= cutoff)
            return false;
        // Deletes one step past the oldest row: an oldest minute at 36060 with an hour step
        // removes rows before 39660, but never at or past cutoff.
        const qint64 end = qMin(*first + step, cutoff);
        const QList<qint64> devices = deviceIds();
        if (!deleteBefore(table, end, devices) || (withEvents && !deleteBefore(QStringLiteral("event"), end, devices)))
            return false;
    }
    return true;
}

bool HistoryStore::keepWithinBound(const QDateTime &now)
{
    const qint64 used = m_db.usedPages();
    // Trimming starts only above 90% of the page limit and goes down to 80%. With 61440 pages,
    // that means above 55296 and down to 49152.
    if (used <= m_limitPages * 9 / 10)
        return true;
    const qint64 low = m_limitPages * 8 / 10;
    const qint64 t = now.toSecsSinceEpoch();
    const qint64 currentHour = hourOf(t);
    // rolled_hour names the last hour summed, so adding an hour gives the first hour not yet in
    // hour_sample. With no roll yet this is 0, and no minute row qualifies.
    const qint64 hoursSummed = meta(QStringLiteral("rolled_hour")).value_or(-Hour) + Hour;
    // Hours before the first day still to be summed are in the day tier too.
    const qint64 daysSummed = qMin(currentHour, m_db.integer(QStringLiteral("SELECT t FROM pending_day ORDER BY t LIMIT 1"))
                                                    .value_or(currentHour));
    // Tiers are trimmed finest first, and || stops at the first tier that brings usage down.
    // Minutes and hours go only once summed into the next tier and at least 2 hours or 2 days old.
    // Days go a week at a time together with their events, and then events alone.
    const bool done = shrink(QStringLiteral("minute_sample"), Hour, qMin(hoursSummed, t - 2 * Hour), low, false)
        || shrink(QStringLiteral("hour_sample"), Day, qMin(daysSummed, t - 2 * Day), low, false)
        || shrink(QStringLiteral("day_sample"), 7 * Day, t + 1, low, true)
        || shrink(QStringLiteral("event"), Day, t + 1, low, false);
    // A file made under a larger bound gives the freed pages back to the disk.
    if (m_db.integer(QStringLiteral("PRAGMA page_count")).value_or(0) > m_limitPages)
        m_db.exec(QStringLiteral("PRAGMA incremental_vacuum"));
    // True when usage got down to the low mark.
    return done;
}
