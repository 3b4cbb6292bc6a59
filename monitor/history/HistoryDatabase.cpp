#include "monitor/history/HistoryDatabase.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

QAtomicInt connectionNumber;

// SQLite's primary result codes, as Qt SQL passes them on.
enum SqliteCode { Perm = 3, ReadOnly = 8, IoErr = 10, Corrupt = 11, Full = 13, CantOpen = 14, NotADb = 26 };

const char *const Schema[] = {
    "CREATE TABLE IF NOT EXISTS device(id INTEGER PRIMARY KEY, mac TEXT NOT NULL UNIQUE)",
    // One row per port and interval; the key keeps a device's rows of one interval
    // together, so a minute's batch touches one page per device and a port's month
    // is read from a short run of pages.
    "CREATE TABLE IF NOT EXISTS minute_sample(device INTEGER NOT NULL, t INTEGER NOT NULL, port INTEGER NOT NULL,"
    " tx_bytes INTEGER NOT NULL, rx_bytes INTEGER NOT NULL, parity_errors INTEGER NOT NULL,"
    " framing_errors INTEGER NOT NULL, overrun_errors INTEGER NOT NULL, state INTEGER NOT NULL,"
    " reports INTEGER NOT NULL, PRIMARY KEY(device, t, port)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS hour_sample(device INTEGER NOT NULL, t INTEGER NOT NULL, port INTEGER NOT NULL,"
    " tx_bytes INTEGER NOT NULL, rx_bytes INTEGER NOT NULL, parity_errors INTEGER NOT NULL,"
    " framing_errors INTEGER NOT NULL, overrun_errors INTEGER NOT NULL, state INTEGER NOT NULL,"
    " reports INTEGER NOT NULL, PRIMARY KEY(device, t, port)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS day_sample(device INTEGER NOT NULL, t INTEGER NOT NULL, port INTEGER NOT NULL,"
    " tx_bytes INTEGER NOT NULL, rx_bytes INTEGER NOT NULL, parity_errors INTEGER NOT NULL,"
    " framing_errors INTEGER NOT NULL, overrun_errors INTEGER NOT NULL, state INTEGER NOT NULL,"
    " reports INTEGER NOT NULL, PRIMARY KEY(device, t, port)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS event(device INTEGER NOT NULL, t INTEGER NOT NULL, port INTEGER NOT NULL,"
    " what TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS event_by_device ON event(device, t)",
    "CREATE TABLE IF NOT EXISTS pending_day(t INTEGER PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER)",
    "CREATE VIEW IF NOT EXISTS samples AS"
    " SELECT 'minute' AS resolution, d.mac, datetime(s.t, 'unixepoch', 'localtime') AS time, s.* FROM minute_sample s JOIN device d ON d.id = s.device"
    " UNION ALL SELECT 'hour', d.mac, datetime(s.t, 'unixepoch', 'localtime'), s.* FROM hour_sample s JOIN device d ON d.id = s.device"
    " UNION ALL SELECT 'day', d.mac, datetime(s.t, 'unixepoch', 'localtime'), s.* FROM day_sample s JOIN device d ON d.id = s.device",
    "CREATE VIEW IF NOT EXISTS events AS"
    " SELECT d.mac, datetime(e.t, 'unixepoch', 'localtime') AS time, e.port, e.what FROM event e JOIN device d ON d.id = e.device",
};

} // namespace

HistoryDatabase::HistoryDatabase() : m_name(QStringLiteral("history-%1").arg(connectionNumber.fetchAndAddRelaxed(1))) {}

HistoryDatabase::~HistoryDatabase() { close(); }

void HistoryDatabase::close()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool HistoryDatabase::open(const QString &path, Mode mode, qint64 maxPages)
{
    close();
    m_path = path;
    m_error.clear();
    m_trouble = Trouble::None;
    if (mode == Mode::ReadWrite && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_error = QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).absolutePath());
        m_trouble = Trouble::CannotOpen;
        return false;
    }
    if (mode == Mode::ReadOnly && !QFileInfo::exists(path)) {
        m_error = QStringLiteral("no history at %1").arg(path);
        m_trouble = Trouble::CannotOpen;
        return false;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    // A writer's checkpoint can hold a reader back for a moment, and the other way round.
    m_db.setConnectOptions(mode == Mode::ReadOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        fail(m_db.lastError());
        close();
        return false;
    }
    // Reading the schema is the first touch of the file's pages: a file that is not a
    // database says so here.
    if (!integer(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        close();
        return false;
    }
    if (mode == Mode::ReadOnly)
        return true;
    // WAL: readers (the command line, a window) go on while the monitor writes, and a
    // commit appends to the log instead of rewriting pages in place. NORMAL syncs at
    // checkpoints only: a power cut may lose the last minutes, never the file.
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
            fail(q.lastError());
            close();
            return false;
        }
        if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            m_error = QStringLiteral("cannot switch to WAL mode (%1)").arg(q.value(0).toString());
            m_trouble = Trouble::Other;
            q.finish();
            close();
            return false;
        }
    }
    // A new file gives pages freed by pruning back to the disk when asked to (a bound
    // made smaller); an existing one keeps what it was made with.
    bool ok = exec(QStringLiteral("PRAGMA synchronous=NORMAL")) && exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
    if (ok && maxPages > 0)
        ok = exec(QStringLiteral("PRAGMA max_page_count=%1").arg(maxPages));
    if (ok)
        ok = makeSchema();
    if (!ok) {
        close();
        return false;
    }
    return true;
}

bool HistoryDatabase::makeSchema()
{
    if (!m_db.transaction())
        return fail(m_db.lastError());
    for (const char *sql : Schema)
        if (!exec(QString::fromLatin1(sql))) {
            m_db.rollback();
            return false;
        }
    if (!m_db.commit())
        return fail(m_db.lastError());
    return true;
}

HistoryDatabase::Trouble HistoryDatabase::classify(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    const QString text = error.text().toLower();
    if ((ok && (code == Corrupt || code == NotADb)) || text.contains(QLatin1String("malformed"))
        || text.contains(QLatin1String("not a database")))
        return Trouble::Corrupt;
    if ((ok && code == Full) || text.contains(QLatin1String("is full")))
        return Trouble::Full;
    if ((ok && (code == ReadOnly || code == Perm)) || text.contains(QLatin1String("readonly")))
        return Trouble::ReadOnly;
    if (ok && code == CantOpen)
        return Trouble::CannotOpen;
    return Trouble::Other;
}

bool HistoryDatabase::fail(const QSqlError &error)
{
    m_trouble = classify(error);
    m_error = error.text().trimmed();
    if (m_error.isEmpty())
        m_error = QStringLiteral("unknown error");
    return false;
}

bool HistoryDatabase::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return fail(q.lastError());
    return true;
}

std::optional<qint64> HistoryDatabase::integer(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql)) {
        fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        if (q.lastError().isValid())
            fail(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

qint64 HistoryDatabase::usedPages()
{
    const qint64 pages = integer(QStringLiteral("PRAGMA page_count")).value_or(0);
    const qint64 free = integer(QStringLiteral("PRAGMA freelist_count")).value_or(0);
    return pages - free;
}

qint64 HistoryDatabase::pageSize() { return integer(QStringLiteral("PRAGMA page_size")).value_or(4096); }

QString HistoryDatabase::moveAside(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    QString aside = info.absoluteDir().filePath(QStringLiteral("History-corrupt-%1.sqlite").arg(now.toString("yyyyMMdd-HHmmss")));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.absoluteDir().filePath(
            QStringLiteral("History-corrupt-%1-%2.sqlite").arg(now.toString("yyyyMMdd-HHmmss")).arg(n));
    if (!QFile::rename(path, aside))
        return {};
    // The log and the shared memory belong to the broken file: they go with it.
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    return aside;
}
