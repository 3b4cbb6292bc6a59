// Measures the port counter history with a full fleet of 200 devices x 16 ports:
//  - the minute batch: 3,200 samples written in one transaction (median and worst
//    commit, and the worst whole write with the hour's roll-up, expiry and size
//    check), next to a plain baseline in the same run: the same 3,200 rows inserted
//    in one transaction into a bare table with no key;
//  - the one-month plot of one port: 720 hour samples read from a month of hours of
//    the whole fleet, next to reading 720 rows from a table holding only them;
//  - the web page's plots of a device's last day: its 16 ports' minutes of the last
//    24 hours (a day of minutes of the whole fleet in the file) summed into
//    ten-minute spans in one query, and the 16 plots drawn, next to reading the same
//    23,040 minute rows from a table holding only them;
//  - the bytes a sample takes in each tier, for the size arithmetic.
//
//   build/bin/history_store [--minutes N] [--runs N] [--dir DIR]
//
// Writes only into a scratch folder (DIR, else a temporary one).
#include "monitor/history/HistoryPlot.h"
#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryStore.h"
#include "monitor/history/PortDaySource.h"
#include "monitor/ops/PortSparkline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

const char *const usage =
    "Usage: history_store [--minutes N] [--runs N] [--dir DIR]\n"
    "\n"
    "Writes N minutes (default 120) of 200 devices x 16 ports into a new history file,\n"
    "timing each minute's commit next to a plain insert of as many rows, then a month of\n"
    "hours of the fleet, timing the one-month query of one port (runs: default 101) next\n"
    "to a plain read of as many rows.\n";

constexpr int Devices = 200;
constexpr int Ports = 16;

QString macOf(int d) { return QStringLiteral("02CB%1").arg(d, 8, 16, QLatin1Char('0')).toUpper(); }

HistoryStore::Batch minuteBatch(qint64 t, int salt)
{
    HistoryStore::Batch batch;
    batch.samples.reserve(Devices * Ports);
    for (int d = 0; d < Devices; ++d)
        for (int p = 1; p <= Ports; ++p) {
            History::Sample s;
            s.time = t;
            s.port = p;
            // A busy 115,200 baud port moves up to 690 kB a minute each way.
            s.counts = {quint64(400000 + (d * 7919 + p * 104729 + salt * 31) % 290000),
                        quint64(300000 + (d * 104729 + p * 7919 + salt * 17) % 390000), quint64((d + p + salt) % 3),
                        quint64((d * p + salt) % 2), 0};
            s.state = 2;
            s.reports = 30;
            batch.samples.append({macOf(d), s});
        }
    return batch;
}

volatile qsizetype sink = 0;

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// The CPU time this thread has used, in milliseconds: what a step costs when the
// machine is busy with others and the wall clock also counts the wait for a CPU.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 filesSize(const QString &path) { return QFileInfo(path).size() + QFileInfo(path + "-wal").size(); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int minutes = 120;
    int runs = 101;
    QString dirPath;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--minutes" && i + 1 < args.size())
            minutes = std::max(2, args[++i].toInt());
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--dir" && i + 1 < args.size())
            dirPath = args[++i];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    QTemporaryDir scratch(dirPath.isEmpty() ? QDir::tempPath() + "/history-bench-XXXXXX" : dirPath + "/history-bench-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "history_store: cannot make a scratch folder\n");
        return 1;
    }
    const QString path = scratch.filePath("History.sqlite");
    const QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(0, 0));

    // --- The minute batch -------------------------------------------------------
    HistoryStore store(path, 256LL << 20);
    // As the monitor runs it: the hour's sums and expiry in steps of 20 devices.
    store.setSpread(true);
    if (!store.open(start)) {
        std::fprintf(stderr, "history_store: %s\n", qPrintable(store.error()));
        return 1;
    }
    // The plain baseline lives in the same file, so both pay the same disk and log.
    QSqlDatabase &db = store.database().db();
    QSqlQuery(db).exec("CREATE TABLE plain(device INTEGER, t INTEGER, port INTEGER, a INTEGER, b INTEGER, c INTEGER,"
                       " d INTEGER, e INTEGER, f INTEGER, g INTEGER)");
    std::vector<double> commitMs, writeMs, plainMs, writeCpuMs, plainCpuMs, stepMs, stepCpuMs, checkpointMs;
    for (int m = 0; m < minutes; ++m) {
        const QDateTime minute = start.addSecs(60 * m);
        const HistoryStore::Batch batch = minuteBatch(minute.toSecsSinceEpoch(), m);
        const int checkpointsBefore = store.checkpoints().completed();
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        if (!store.write(batch, minute.addSecs(60))) {
            std::fprintf(stderr, "history_store: %s\n", qPrintable(store.error()));
            return 1;
        }
        writeMs.push_back(timer.nsecsElapsed() / 1e6);
        writeCpuMs.push_back(threadCpuMs() - cpu);
        commitMs.push_back(store.lastCommitUs() / 1e3);
        while (store.maintaining()) {
            timer.restart();
            cpu = threadCpuMs();
            if (!store.maintain(20)) {
                std::fprintf(stderr, "history_store: %s\n", qPrintable(store.error()));
                return 1;
            }
            stepMs.push_back(timer.nsecsElapsed() / 1e6);
            stepCpuMs.push_back(threadCpuMs() - cpu);
        }
        // The monitor writes a minute a minute: the checkpoint a commit started has
        // the rest of the minute on its worker. Here the minutes follow each other at
        // once, so the next waits for it outside the timed commit.
        store.checkpoints().wait();
        if (store.checkpoints().completed() > checkpointsBefore)
            checkpointMs.push_back(store.checkpoints().lastResult().elapsedUs / 1e3);
        if (qEnvironmentVariableIsSet("HISTORY_BENCH_TRACE"))
            std::fprintf(stderr, "minute %d: commit %.1f ms, write %.1f ms, wal %lld\n", m, commitMs.back(), writeMs.back(),
                         (long long)QFileInfo(path + "-wal").size());

        timer.restart();
        cpu = threadCpuMs();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO plain VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const HistoryStore::PortSample &p : batch.samples) {
            insert.bindValue(0, p.mac.right(4).toInt(nullptr, 16));
            insert.bindValue(1, p.sample.time);
            insert.bindValue(2, p.sample.port);
            for (int i = 0; i < 5; ++i)
                insert.bindValue(3 + i, qint64(p.sample.counts[size_t(i)]));
            insert.bindValue(8, p.sample.state);
            insert.bindValue(9, p.sample.reports);
            insert.exec();
        }
        db.commit();
        plainMs.push_back(timer.nsecsElapsed() / 1e6);
        plainCpuMs.push_back(threadCpuMs() - cpu);
    }
    QSqlQuery(db).exec("DROP TABLE plain");
    const Figures commit = figures(commitMs);
    const Figures write = figures(writeMs);
    const Figures plain = figures(plainMs);
    const Figures writeCpu = figures(writeCpuMs);
    const Figures plainCpu = figures(plainCpuMs);
    std::printf("minute batch of %d samples, %d minutes (goal: under 50 ms):\n", Devices * Ports, minutes);
    std::printf("  history commit        median %7.2f ms   worst %7.2f ms\n", commit.median, commit.worst);
    std::printf("  whole write           median %7.2f ms   worst %7.2f ms (with the size check)\n", write.median,
                write.worst);
    std::printf("  plain insert baseline median %7.2f ms   worst %7.2f ms\n", plain.median, plain.worst);
    std::printf("  CPU time: whole write median %.2f ms, worst %.2f ms; plain insert median %.2f ms, worst %.2f ms\n",
                writeCpu.median, writeCpu.worst, plainCpu.median, plainCpu.worst);
    if (!checkpointMs.empty()) {
        const Figures checkpoint = figures(checkpointMs);
        std::printf("  checkpoints on the worker thread: %zu, median %.2f ms, worst %.2f ms; writes that waited for one: %d\n",
                    checkpointMs.size(), checkpoint.median, checkpoint.worst, store.checkpoints().waits());
    }
    if (!stepMs.empty()) {
        const Figures step = figures(stepMs);
        const Figures stepCpu = figures(stepCpuMs);
        double total = 0;
        for (double ms : stepCpuMs)
            total += ms;
        std::printf("  the hour's sums and expiry, 20 devices a step: %zu steps, median %.2f ms, worst %.2f ms"
                    " (CPU median %.2f ms, worst %.2f ms, %.0f ms in all)\n",
                    stepMs.size(), step.median, step.worst, stepCpu.median, stepCpu.worst, total);
    }

    auto rows = [&](const char *table) {
        return store.database().integer(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).value_or(0);
    };
    auto tableBytes = [&](const char *table) {
        // The pages of the table's tree, as SQLite's own page counter reports them.
        return store.database()
                   .integer(QStringLiteral("SELECT count(*) FROM dbstat WHERE name = '%1'").arg(QLatin1String(table)))
                   .value_or(-1)
            * store.database().pageSize();
    };
    const qint64 minuteRows = rows("minute_sample");
    const qint64 minuteBytes = tableBytes("minute_sample");

    // Fills `table` with a sample of every port of the fleet every `step` seconds of
    // [from, to) in one transaction, as the roll-up or the minutes write them; `counts`
    // gives a sample's five counts. Returns the seconds it took.
    auto fill = [&db](const char *table, qint64 from, qint64 to, qint64 step, int reports,
                      const std::function<std::array<qint64, 5>(qint64 t, qint64 id, int port)> &counts) {
        QElapsedTimer timer;
        timer.start();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(QLatin1String(table)));
        QSqlQuery ids(db);
        ids.exec("SELECT id FROM device ORDER BY id");
        QList<qint64> deviceIds;
        while (ids.next())
            deviceIds.append(ids.value(0).toLongLong());
        for (qint64 t = from; t < to; t += step)
            for (qint64 id : deviceIds)
                for (int p = 1; p <= Ports; ++p) {
                    insert.bindValue(0, id);
                    insert.bindValue(1, t);
                    insert.bindValue(2, p);
                    const std::array<qint64, 5> c = counts(t, id, p);
                    for (int i = 0; i < 5; ++i)
                        insert.bindValue(3 + i, c[size_t(i)]);
                    insert.bindValue(8, 2);
                    insert.bindValue(9, reports);
                    insert.exec();
                }
        db.commit();
        return timer.nsecsElapsed() / 1e9;
    };
    // --- A month of hours -------------------------------------------------------
    const QDateTime monthEnd = start.addDays(31);
    // Hour by hour for the whole fleet, as the roll-up writes them.
    std::printf("a month of hours of the fleet written in %.1f s\n",
                fill("hour_sample", monthEnd.addDays(-30).toSecsSinceEpoch(), monthEnd.toSecsSinceEpoch(), 3600, 1800,
                     [](qint64 t, qint64 id, int p) {
                         return std::array<qint64, 5>{30000000 + (t / 3600 * 7919 + p * 104729 + id) % 10000000,
                                                      20000000 + (t / 3600 * 104729 + p * 7919 + id) % 10000000,
                                                      (t / 3600 + p) % 40, (t / 3600 * p) % 25, 0};
                     }));
    const qint64 hourRows = rows("hour_sample");
    const qint64 hourBytes = tableBytes("hour_sample");
    // --- A day of minutes, for the web page's plots ----------------------------
    const qint64 dayEnd = monthEnd.toSecsSinceEpoch();
    const qint64 dayStart = dayEnd - PortDaySource::DaySeconds;
    std::printf("a day of minutes of the fleet written in %.1f s\n",
                fill("minute_sample", dayStart, dayEnd, 60, 30, [](qint64 t, qint64 id, int p) {
                    return std::array<qint64, 5>{400000 + (t / 60 * 7919 + p * 104729 + id) % 290000,
                                                 300000 + (t / 60 * 104729 + p * 7919 + id) % 390000, 0, 0, 0};
                }));
    const QString dayMac = macOf(42);
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE plain_day AS SELECT * FROM minute_sample WHERE device = (SELECT id FROM device"
                                      " WHERE mac = '%1') AND t >= %2 AND t < %3")
                           .arg(dayMac)
                           .arg(dayStart)
                           .arg(dayEnd));

    // The plain baseline: the same port's 720 rows alone in a table.
    const QString mac = macOf(17);
    QSqlQuery(db).exec("CREATE TABLE plain_port AS SELECT * FROM hour_sample WHERE device = (SELECT id FROM device WHERE mac = '"
                       + mac + "') AND port = 5");
    store.close();

    HistoryReader reader;
    if (!reader.open(path)) {
        std::fprintf(stderr, "history_store: %s\n", qPrintable(reader.error()));
        return 1;
    }
    const qint64 to = monthEnd.toSecsSinceEpoch();
    const qint64 from = monthEnd.addDays(-30).toSecsSinceEpoch();
    std::vector<double> queryMs, plotMs, plainReadMs;
    qsizetype points = 0;
    HistoryDatabase plainDb;
    plainDb.open(path, HistoryDatabase::Mode::ReadOnly);
    // Every row and column of a table read as it is, the baseline of a query.
    auto readPlain = [&plainDb](const char *sql) {
        QSqlQuery q(plainDb.db());
        q.setForwardOnly(true);
        q.exec(QString::fromLatin1(sql));
        qsizetype n = 0;
        while (q.next()) {
            for (int c = 0; c < 10; ++c)
                q.value(c);
            ++n;
        }
        sink += n;
    };
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        points = reader.samples(mac, 5, from, to, History::Resolution::Hour).size();
        queryMs.push_back(timer.nsecsElapsed() / 1e6);

        HistoryPlot plot;
        timer.restart();
        plot.load(reader, mac, {5}, from, to, to);
        plotMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        readPlain("SELECT * FROM plain_port ORDER BY t");
        plainReadMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The device page's plots: one query for the 16 ports' day, then 16 plots.
    std::vector<double> dayQueryMs, dayPlotsMs, plainDayMs;
    qsizetype spans = 0;
    qsizetype svgBytes = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        HistoryReader dayReader;
        dayReader.open(path);
        const QList<History::Span> day = dayReader.traffic(dayMac, dayStart, dayEnd, PortDaySource::SpanSeconds);
        dayQueryMs.push_back(timer.nsecsElapsed() / 1e6);
        spans = day.size();
        svgBytes = 0;
        for (int p = 1; p <= Ports; ++p)
            svgBytes += PortSparkline::svg(p, day, dayStart, dayEnd).size();
        dayPlotsMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        readPlain("SELECT * FROM plain_day ORDER BY port, t");
        plainDayMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Figures query = figures(queryMs);
    const Figures plot = figures(plotMs);
    const Figures plainRead = figures(plainReadMs);
    std::printf("one-month plot of one port: %lld hour samples among %lld (goal: under 20 ms):\n", (long long)points,
                (long long)hourRows);
    std::printf("  history query         median %7.2f ms   worst %7.2f ms\n", query.median, query.worst);
    std::printf("  window's whole load   median %7.2f ms   worst %7.2f ms (with the events)\n", plot.median, plot.worst);
    std::printf("  plain read baseline   median %7.2f ms   worst %7.2f ms\n", plainRead.median, plainRead.worst);
    {
        const Figures dayQuery = figures(dayQueryMs);
        const Figures dayPlots = figures(dayPlotsMs);
        const Figures plainDay = figures(plainDayMs);
        std::printf("the device page's plots: 16 ports' last day, %lld ten-minute spans from %lld minute rows among %lld:\n",
                    (long long)spans, (long long)(Ports * 1440), (long long)(minuteRows + Devices * Ports * 1440));
        std::printf("  open and one query     median %7.2f ms   worst %7.2f ms\n", dayQuery.median, dayQuery.worst);
        std::printf("  with the 16 plots      median %7.2f ms   worst %7.2f ms (%lld bytes of SVG)\n", dayPlots.median,
                    dayPlots.worst, (long long)svgBytes);
        std::printf("  plain read baseline    median %7.2f ms   worst %7.2f ms (the same rows alone in a table)\n",
                    plainDay.median, plainDay.worst);
        QSqlQuery plan(plainDb.db());
        plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT port, (t / 600) * 600 AS s, sum(tx_bytes) FROM minute_sample"
                                 " WHERE device = (SELECT id FROM device WHERE mac = '%1') AND t >= %2 AND t < %3 GROUP BY port, s")
                      .arg(dayMac)
                      .arg(dayStart)
                      .arg(dayEnd));
        while (plan.next())
            std::printf("  plan: %s\n", qPrintable(plan.value(3).toString()));
    }
    std::printf("space a sample takes: minute tier %.1f bytes (%lld rows), hour tier %.1f bytes (%lld rows); file %.1f MB\n",
                minuteRows ? double(minuteBytes) / double(minuteRows) : 0.0, (long long)minuteRows,
                hourRows ? double(hourBytes) / double(hourRows) : 0.0, (long long)hourRows, filesSize(path) / 1048576.0);
    return 0;
}
