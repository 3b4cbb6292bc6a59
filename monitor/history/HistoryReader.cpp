/*
 * Reads the history database in read-only mode and turns its rows into History samples, spans,
 * events and device lists. Each query takes the same path: it is prepared on m_db's connection,
 * its values are bound in placeholder order, it runs forward-only and each row is converted. A
 * failed prepare or exec goes to m_db.fail(), and the rows gathered so far are returned, so
 * callers check error() afterwards. open() must succeed before any query, while suggested() and
 * intervalSeconds() are plain helpers.
 */
#include "monitor/history/HistoryReader.h"

#include "monitor/history/HistoryStore.h"

#include <QDir>
#include <QSqlQuery>

using History::Resolution;

// Only joins the folder with the file name; it does not check that the file exists.
QString HistoryReader::fileOf(const QString &dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("History.sqlite")); }

bool HistoryReader::open(const QString &path) { return m_db.open(path, HistoryDatabase::Mode::ReadOnly); }

QList<History::Sample> HistoryReader::samples(const QString &mac, std::optional<int> port, qint64 from, qint64 to,
                                              Resolution resolution)
{
    // The table is chosen by the tier's name ("minute" gives minute_sample). The port condition
    // and its placeholder are added only when a port is given, so the bind calls below must follow
    // the same order.
    QList<History::Sample> out;
    QSqlQuery q(m_db.db());
    // Along the key (device, t): the device's rows of the range, then its ports apart.
    const QString sql = QStringLiteral("SELECT s.t, s.port, s.tx_bytes, s.rx_bytes, s.parity_errors, s.framing_errors,"
                                       " s.overrun_errors, s.state, s.reports FROM %1_sample s JOIN device d ON d.id = s.device"
                                       " WHERE d.mac = ? AND s.t >= ? AND s.t < ?%2 ORDER BY s.port, s.t")
                            .arg(History::resolutionName(resolution), port ? QStringLiteral(" AND s.port = ?") : QString());
    if (!q.prepare(sql)) {
        m_db.fail(q.lastError());
        return out;
    }
    q.addBindValue(mac);
    q.addBindValue(from);
    q.addBindValue(to);
    // One more bind when a port was given, matching the optional placeholder.
    if (port)
        q.addBindValue(*port);
    q.setForwardOnly(true);
    if (!q.exec()) {
        m_db.fail(q.lastError());
        return out;
    }
    while (q.next()) {
        History::Sample s;
        s.time = q.value(0).toLongLong();
        // The length is worked out per row rather than stored. It is fixed for minutes and hours,
        // and for days runs from the row's start to the next local midnight.
        s.seconds = intervalSeconds(resolution, s.time);
        s.port = q.value(1).toInt();
        // Columns 2 onward hold the counters in PortCounters order, so state and reports follow at
        // 7 and 8.
        for (int i = 0; i < PortCounters::Count; ++i)
            s.counts[size_t(i)] = quint64(q.value(2 + i).toLongLong());
        s.state = q.value(7).toInt();
        s.reports = q.value(8).toInt();
        out.append(s);
    }
    return out;
}

QList<History::Span> HistoryReader::traffic(const QString &mac, qint64 from, qint64 to, qint64 spanSeconds)
{
    QList<History::Span> out;
    QSqlQuery q(m_db.db());
    q.setForwardOnly(true);
    // Minute rows are grouped by rounding t down to a multiple of the span. With a span of 300,
    // the minutes at 36060, 36120 and 36240 all fall in the span at 36000, and count(*) * 60 gives
    // the 180 seconds they cover. Hour rows are added only for hours that end by :to and have no
    // minute row of the device left, so no hour is counted twice.
    const QString sql = QStringLiteral(
        "WITH d AS (SELECT id FROM device WHERE mac = :mac)"
        " SELECT port, (t / :span) * :span AS s, :span, sum(tx_bytes), sum(rx_bytes), count(*) * 60 FROM minute_sample"
        "  WHERE device = (SELECT id FROM d) AND t >= :from AND t < :to GROUP BY port, s"
        " UNION ALL"
        " SELECT port, t, 3600, tx_bytes, rx_bytes, 3600 FROM hour_sample h"
        "  WHERE device = (SELECT id FROM d) AND t >= :from AND t + 3600 <= :to AND NOT EXISTS"
        "  (SELECT 1 FROM minute_sample m WHERE m.device = h.device AND m.t >= h.t AND m.t < h.t + 3600)"
        " ORDER BY 1, 2");
    if (!q.prepare(sql)) {
        m_db.fail(q.lastError());
        return out;
    }
    q.bindValue(QStringLiteral(":mac"), mac);
    // A span below a minute is raised to 60, since minute rows are the finest unit that can be
    // summed.
    q.bindValue(QStringLiteral(":span"), qMax<qint64>(60, spanSeconds));
    q.bindValue(QStringLiteral(":from"), from);
    q.bindValue(QStringLiteral(":to"), to);
    if (!q.exec()) {
        m_db.fail(q.lastError());
        return out;
    }
    while (q.next()) {
        History::Span s;
        s.port = q.value(0).toInt();
        s.from = q.value(1).toLongLong();
        s.to = s.from + q.value(2).toLongLong();
        // A sum below 0 can only come of a damaged row: nothing, never a spike.
        s.transmitBytes = quint64(qMax<qint64>(0, q.value(3).toLongLong()));
        s.receiveBytes = quint64(qMax<qint64>(0, q.value(4).toLongLong()));
        s.seconds = q.value(5).toLongLong();
        out.append(s);
    }
    // Errors that arise while stepping through the rows are recorded too, and the rows already
    // read are kept.
    if (q.lastError().isValid())
        m_db.fail(q.lastError());
    return out;
}

QList<History::Event> HistoryReader::events(const QString &mac, qint64 from, qint64 to)
{
    QList<History::Event> out;
    QSqlQuery q(m_db.db());
    // Ordering by rowid after time keeps events of the same second in the order they were written.
    q.prepare(QStringLiteral("SELECT e.t, e.port, e.what FROM event e JOIN device d ON d.id = e.device"
                             " WHERE d.mac = ? AND e.t >= ? AND e.t < ? ORDER BY e.t, e.rowid"));
    q.addBindValue(mac);
    q.addBindValue(from);
    q.addBindValue(to);
    q.setForwardOnly(true);
    if (!q.exec()) {
        m_db.fail(q.lastError());
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

QStringList HistoryReader::devices()
{
    QStringList out;
    QSqlQuery q(m_db.db());
    if (!q.exec(QStringLiteral("SELECT mac FROM device ORDER BY mac"))) {
        m_db.fail(q.lastError());
        return out;
    }
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

Resolution HistoryReader::suggested(qint64 from, qint64 to, qint64 now)
{
    // Tries minutes, then hours. A tier fits when the range starts within its retention from now
    // and is no longer than that retention. The last day at now fits minutes, the last week is
    // longer than 2 days and takes hours, and a range starting 100 days back gets days.
    for (Resolution r : {Resolution::Minute, Resolution::Hour})
        if (from >= now - History::retentionSeconds(r) && to - from <= History::retentionSeconds(r))
            return r;
    return Resolution::Day;
}

qint64 HistoryReader::intervalSeconds(Resolution resolution, qint64 time)
{
    switch (resolution) {
    case Resolution::Minute:
        return 60;
    case Resolution::Hour:
        return 3600;
    case Resolution::Day:
        // A day interval ends at the next local midnight, so its length follows the local clock
        // rather than being 86400.
        return HistoryStore::nextDayStart(time) - time;
    }
    return 60;
}
