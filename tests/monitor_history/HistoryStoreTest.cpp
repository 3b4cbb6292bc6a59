#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryStore.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlQuery>

#include <thread>

#include <gtest/gtest.h>

using History::Resolution;

namespace {

const QString MacA = QStringLiteral("0011223344AA");
const QString MacB = QStringLiteral("0011223344BB");

History::Sample sample(qint64 t, int port, quint64 tx, quint64 rx = 0, int state = 2, int reports = 1)
{
    History::Sample s;
    s.time = t;
    s.port = port;
    s.counts = {tx, rx, 0, 0, 0};
    s.state = state;
    s.reports = reports;
    return s;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    // 2026-03-10 09:00 local time, on a minute.
    const QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
    QString path() const { return dir.file("Data/History.sqlite"); }

    bool writeAt(HistoryStore &store, const QDateTime &minute, const QList<HistoryStore::PortSample> &samples,
                 const QList<HistoryStore::DeviceEvent> &events = {})
    {
        HistoryStore::Batch batch;
        batch.samples = samples;
        batch.events = events;
        // Written as the recorder does: just after the minute ended.
        return store.write(batch, minute.addSecs(60));
    }
    QList<History::Sample> read(const QString &mac, Resolution r, std::optional<int> port = std::nullopt)
    {
        HistoryReader reader;
        EXPECT_TRUE(reader.open(path())) << qPrintable(reader.error());
        return reader.samples(mac, port, 0, std::numeric_limits<qint32>::max(), r);
    }
    qint64 filesSize() const
    {
        return QFileInfo(path()).size() + QFileInfo(path() + "-wal").size();
    }

    TempDir dir;
};

} // namespace

TEST_F(HistoryStoreTest, MinutesAreSummedIntoHoursAndDaysOnceTheyEnd)
{
    HistoryStore store(path(), 256LL << 20);
    ASSERT_TRUE(store.open(start)) << qPrintable(store.error());
    // Three hours of port 1 (a report every 20 minutes) and one report of port 2.
    for (int m = 0; m < 180; m += 20) {
        const QDateTime t = start.addSecs(m * 60);
        QList<HistoryStore::PortSample> samples{{MacA, sample(t.toSecsSinceEpoch(), 1, 100 + m, 10, m < 120 ? 2 : 1)}};
        if (m == 60)
            samples.append({MacA, sample(t.toSecsSinceEpoch(), 2, 5000)});
        ASSERT_TRUE(writeAt(store, t, samples)) << qPrintable(store.error());
    }
    EXPECT_EQ(read(MacA, Resolution::Minute).size(), 10);
    const QList<History::Sample> hours = read(MacA, Resolution::Hour, 1);
    ASSERT_EQ(hours.size(), 2) << "the third hour has not ended yet";
    EXPECT_EQ(hours[0].time, start.toSecsSinceEpoch());
    EXPECT_EQ(hours[0].counts[PortCounters::TransmitBytes], 100u + 120u + 140u);
    EXPECT_EQ(hours[0].counts[PortCounters::ReceiveBytes], 30u);
    EXPECT_EQ(hours[0].reports, 3);
    EXPECT_EQ(hours[0].seconds, 3600);
    EXPECT_EQ(hours[1].counts[PortCounters::TransmitBytes], 160u + 180u + 200u);
    EXPECT_EQ(read(MacA, Resolution::Hour, 2).size(), 1);

    // The state of an interval is the one at its end.
    ASSERT_TRUE(writeAt(store, start.addSecs(3 * 3600 - 60), {{MacA, sample(start.addSecs(3 * 3600 - 60).toSecsSinceEpoch(), 1, 1, 0, 1)}}));
    EXPECT_EQ(read(MacA, Resolution::Hour, 1).value(1).state, 2);
    // The next day, the day is summed from its hours.
    const QDateTime nextDay = QDateTime(start.date().addDays(1), QTime(0, 30));
    ASSERT_TRUE(writeAt(store, nextDay, {{MacA, sample(nextDay.toSecsSinceEpoch(), 1, 7)}}));
    const QList<History::Sample> days = read(MacA, Resolution::Day, 1);
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].time, start.date().startOfDay().toSecsSinceEpoch()) << "days begin at local midnight";
    EXPECT_EQ(days[0].counts[PortCounters::TransmitBytes], 100u + 120u + 140u + 160u + 180u + 200u + 220u + 240u + 260u + 1u);
    EXPECT_EQ(days[0].state, 1) << "port 1 closed at the end of that day";
    EXPECT_EQ(days[0].seconds, 86400);
}

// As the monitor runs it: the hour's work a few devices at a time, between minutes.
TEST_F(HistoryStoreTest, TheHoursWorkSpreadOverStepsSumsTheSame)
{
    HistoryStore store(path(), 256LL << 20);
    store.setSpread(true);
    ASSERT_TRUE(store.open(start));
    auto macOf = [](int d) { return QStringLiteral("0011223344%1").arg(d, 2, 10, QLatin1Char('0')); };
    for (int m : {0, 30, 58}) {
        QList<HistoryStore::PortSample> samples;
        for (int d = 0; d < 23; ++d)
            samples.append({macOf(d), sample(start.addSecs(60 * m).toSecsSinceEpoch(), 1 + d % 16, quint64(10 * d + m))});
        ASSERT_TRUE(writeAt(store, start.addSecs(60 * m), samples));
        int steps = 0;
        while (store.maintaining()) {
            ASSERT_TRUE(store.maintain(5)) << qPrintable(store.error());
            ++steps;
        }
        // The first write starts the work of the hours before the file began (none).
        EXPECT_LE(steps, m == 0 ? 20 : 0) << "minute " << m;
    }
    EXPECT_TRUE(read(macOf(7), Resolution::Hour).isEmpty()) << "the hour has not ended";
    const QDateTime next = start.addSecs(3600);
    ASSERT_TRUE(writeAt(store, next, {{macOf(0), sample(next.toSecsSinceEpoch(), 1, 1)}}));
    EXPECT_TRUE(store.maintaining()) << "started by the hour's first write, not done in it";
    int steps = 0;
    while (store.maintaining()) {
        ASSERT_TRUE(store.maintain(5)) << qPrintable(store.error());
        ++steps;
    }
    EXPECT_GE(steps, 5) << "23 devices, 5 a step, for the sums and again for the expiry";
    for (int d : {0, 7, 22}) {
        const QList<History::Sample> hours = read(macOf(d), Resolution::Hour);
        ASSERT_EQ(hours.size(), 1) << d;
        EXPECT_EQ(hours[0].counts[PortCounters::TransmitBytes], quint64(30 * d + 0 + 30 + 58)) << d;
        EXPECT_EQ(hours[0].reports, 3) << d;
    }
}

TEST_F(HistoryStoreTest, AMinuteWrittenTwiceAddsUp)
{
    HistoryStore store(path(), 256LL << 20);
    ASSERT_TRUE(store.open(start));
    const qint64 t = start.toSecsSinceEpoch();
    ASSERT_TRUE(store.write({{{MacA, sample(t, 3, 10, 1)}}, {}}, start.addSecs(20)));
    // The monitor stopped and started again within the minute.
    store.close();
    HistoryStore again(path(), 256LL << 20);
    ASSERT_TRUE(again.open(start.addSecs(30)));
    ASSERT_TRUE(again.write({{{MacA, sample(t, 3, 5, 2, 1)}}, {}}, start.addSecs(60)));
    const QList<History::Sample> minutes = read(MacA, Resolution::Minute);
    ASSERT_EQ(minutes.size(), 1);
    EXPECT_EQ(minutes[0].counts[PortCounters::TransmitBytes], 15u);
    EXPECT_EQ(minutes[0].counts[PortCounters::ReceiveBytes], 3u);
    EXPECT_EQ(minutes[0].reports, 2);
    EXPECT_EQ(minutes[0].state, 1);
}

TEST_F(HistoryStoreTest, EachTierIsKeptForItsTime)
{
    HistoryStore store(path(), 256LL << 20);
    ASSERT_TRUE(store.open(start));
    ASSERT_TRUE(writeAt(store, start, {{MacA, sample(start.toSecsSinceEpoch(), 1, 1)}},
                        {{MacA, {start.toSecsSinceEpoch(), 1, "connected"}}}));
    struct Step {
        qint64 after;
        qsizetype minutes, hours, days, events;
    };
    // Days after the first sample, and what is left of it in each tier.
    const Step steps[] = {
        {1, 1, 1, 1, 1},           // the first day has ended: summed
        {2 + 1, 0, 1, 1, 1},       // minutes go after 48 hours
        {89, 0, 1, 1, 1},
        {91, 0, 0, 1, 1},          // hours after 90 days
        {5 * 365, 0, 0, 1, 1},
        {5 * 365 + 3, 0, 0, 0, 0}, // days and events after five years
    };
    for (const Step &s : steps) {
        const QDateTime t = start.addDays(s.after);
        ASSERT_TRUE(writeAt(store, t, {{MacB, sample(t.toSecsSinceEpoch(), 1, 1)}})) << qPrintable(store.error());
        EXPECT_EQ(read(MacA, Resolution::Minute).size(), s.minutes) << "after " << s.after << " days";
        EXPECT_EQ(read(MacA, Resolution::Hour).size(), s.hours) << "after " << s.after << " days";
        EXPECT_EQ(read(MacA, Resolution::Day).size(), s.days) << "after " << s.after << " days";
        HistoryReader reader;
        ASSERT_TRUE(reader.open(path()));
        EXPECT_EQ(reader.events(MacA, 0, t.toSecsSinceEpoch() + 1).size(), s.events) << "after " << s.after << " days";
    }
}

// A year of a busy fleet under a small bound: the files never pass it, the newest
// detail stays, and what goes first is detail that the coarser tiers already hold.
TEST_F(HistoryStoreTest, AYearOfABusyFleetStaysWithinTheBound)
{
    constexpr qint64 MaxBytes = 2 * 1024 * 1024;
    constexpr int Devices = 6;
    // Thousands of checkpoints: in memory when the machine has a memory file system,
    // as the test is about what is kept, not about the disk.
    TempDir memory(QStringLiteral("/dev/shm/corvanel-history-XXXXXX"));
    const QString path = memory.isValid() ? memory.file("History.sqlite") : this->path();
    auto filesSize = [&] { return QFileInfo(path).size() + QFileInfo(path + "-wal").size(); };
    auto read = [&](const QString &mac, Resolution r) {
        HistoryReader reader;
        EXPECT_TRUE(reader.open(path)) << qPrintable(reader.error());
        return reader.samples(mac, 1, 0, std::numeric_limits<qint32>::max(), r);
    };
    HistoryStore store(path, MaxBytes);
    ASSERT_TRUE(store.open(start));
    qint64 largest = 0;
    QDateTime t = start;
    const QDateTime end = start.addDays(365);
    int writes = 0;
    while (t < end) {
        QList<HistoryStore::PortSample> samples;
        for (int d = 0; d < Devices; ++d)
            for (int p = 1; p <= 16; ++p)
                samples.append({QStringLiteral("00112233440%1").arg(d), sample(t.toSecsSinceEpoch(), p, 4000000000u + quint64(p), 123456789, 2, 6)});
        ASSERT_TRUE(writeAt(store, t, samples)) << qPrintable(store.error()) << " at " << qPrintable(t.toString(Qt::ISODate));
        largest = qMax(largest, filesSize());
        ASSERT_LE(filesSize(), MaxBytes) << "at " << qPrintable(t.toString(Qt::ISODate));
        ASSERT_LE(QFileInfo(path + "-wal").size(), store.walBytes()) << "the log within its share";
        // A busy minute every two hours, two whole hours of them at the end.
        t = t.addSecs(t.secsTo(end) > 7200 ? 7200 : 60);
        ++writes;
    }
    EXPECT_GT(largest, MaxBytes / 2) << "the bound was reached";
    EXPECT_GT(store.checkpoints().completed(), 0) << "the log was checkpointed by the worker";
    const QString mac = QStringLiteral("001122334400");
    const QList<History::Sample> minutes = read(mac, Resolution::Minute);
    ASSERT_FALSE(minutes.isEmpty());
    EXPECT_EQ(minutes.last().time, t.addSecs(-60).toSecsSinceEpoch()) << "the newest minute is kept";
    const QList<History::Sample> hours = read(mac, Resolution::Hour);
    ASSERT_FALSE(hours.isEmpty());
    EXPECT_LE(hours.first().time, t.addDays(-2).toSecsSinceEpoch()) << "at least the last two days of hours";
    const QList<History::Sample> days = read(mac, Resolution::Day);
    ASSERT_FALSE(days.isEmpty());
    EXPECT_GE(days.last().time, t.addDays(-2).toSecsSinceEpoch()) << "the day tier reaches the last days";
    std::fprintf(stderr, "%d writes; largest %lld bytes; days kept from %s; hours from %s; minutes from %s\n", writes,
                 (long long)largest, qPrintable(QDateTime::fromSecsSinceEpoch(days.first().time).toString(Qt::ISODate)),
                 qPrintable(QDateTime::fromSecsSinceEpoch(hours.first().time).toString(Qt::ISODate)),
                 qPrintable(QDateTime::fromSecsSinceEpoch(minutes.first().time).toString(Qt::ISODate)));
}

TEST_F(HistoryStoreTest, AFileThatIsNotADatabaseIsMovedAsideWithTheDateAndANewOneBegins)
{
    dir.write("Data/History.sqlite", QByteArray(10000, 'x'));
    HistoryStore store(path(), 256LL << 20);
    ASSERT_TRUE(store.open(start)) << qPrintable(store.error());
    EXPECT_EQ(store.movedAside(), dir.file("Data/History-corrupt-20260310-090000.sqlite"));
    EXPECT_EQ(dir.read("Data/History-corrupt-20260310-090000.sqlite"), QByteArray(10000, 'x')) << "kept as it was";
    ASSERT_TRUE(writeAt(store, start, {{MacA, sample(start.toSecsSinceEpoch(), 1, 9)}}));
    EXPECT_EQ(read(MacA, Resolution::Minute).size(), 1);
}

TEST_F(HistoryStoreTest, AFileDamagedInsideIsMovedAsideWhenFoundAndTheMinuteGoesIntoANewOne)
{
    {
        HistoryStore store(path(), 256LL << 20);
        ASSERT_TRUE(store.open(start));
        for (int m = 0; m < 30; ++m) {
            QList<HistoryStore::PortSample> samples;
            for (int p = 1; p <= 16; ++p)
                samples.append({MacA, sample(start.addSecs(60 * m).toSecsSinceEpoch(), p, 100)});
            ASSERT_TRUE(writeAt(store, start.addSecs(60 * m), samples));
        }
        store.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Every page after the first is overwritten: the header still reads as SQLite.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    ASSERT_GT(size, 3 * 4096);
    f.seek(4096);
    f.write(QByteArray(size - 4096, char(0x5A)));
    f.close();

    const QDateTime later = start.addSecs(3600);
    HistoryStore store(path(), 256LL << 20);
    store.open(later);
    ASSERT_TRUE(writeAt(store, later, {{MacB, sample(later.toSecsSinceEpoch(), 2, 5)}})) << qPrintable(store.error());
    const QStringList aside = QDir(dir.file("Data")).entryList({"History-corrupt-*.sqlite"});
    ASSERT_EQ(aside.size(), 1) << qPrintable(aside.join(' '));
    EXPECT_TRUE(aside[0].startsWith("History-corrupt-20260310-1")) << qPrintable(aside[0]);
    EXPECT_EQ(read(MacB, Resolution::Minute).size(), 1);
}

TEST_F(HistoryStoreTest, AFullDiskFailsTheWriteAndTheStoreWritesAgainWhenThereIsRoom)
{
    HistoryStore store(path(), 256LL << 20);
    ASSERT_TRUE(store.open(start));
    ASSERT_TRUE(writeAt(store, start, {{MacA, sample(start.toSecsSinceEpoch(), 1, 1)}}));
    QList<HistoryStore::PortSample> many;
    for (int d = 0; d < 200; ++d)
        for (int p = 1; p <= 16; ++p)
            many.append({QStringLiteral("0011223%1").arg(d, 5, 10, QLatin1Char('0')), sample(start.addSecs(60).toSecsSinceEpoch(), p, 7)});
    {
        const FileSizeLimit full(rlim_t(filesSize() + 8192));
        EXPECT_FALSE(writeAt(store, start.addSecs(60), many));
        EXPECT_FALSE(store.error().isEmpty());
        store.close();
    }
    HistoryStore again(path(), 256LL << 20);
    ASSERT_TRUE(again.open(start.addSecs(180))) << qPrintable(again.error());
    ASSERT_TRUE(writeAt(again, start.addSecs(120), many)) << qPrintable(again.error());
    EXPECT_EQ(read(MacA, Resolution::Minute).size(), 1) << "what was written before is whole";
}

namespace {

// A busy minute of `devices` devices. A dozen take about 100 kB of log a minute: a
// 4 MB store (a log share of 512 kB, checkpointed from 256 kB) passes its mark
// every few minutes. (The share holds as long as one minute's log fits in half of
// it, as with SQLite's own checkpoint: 200 devices take about 1.6 MB of the default
// bound's 8 MB.)
QList<HistoryStore::PortSample> busyMinute(const QDateTime &t, int devices)
{
    QList<HistoryStore::PortSample> samples;
    for (int d = 0; d < devices; ++d)
        for (int p = 1; p <= 16; ++p)
            samples.append({QStringLiteral("0011223%1").arg(d, 5, 10, QLatin1Char('0')), sample(t.toSecsSinceEpoch(), p, 1000 + p)});
    return samples;
}

} // namespace

// The commit never runs SQLite's own checkpoint: the writer's is off and the worker
// copies the log back, so the log stays within its share of the bound while the
// commits go on.
TEST_F(HistoryStoreTest, TheLogIsCheckpointedOffTheCommitAndStaysWithinItsShare)
{
    HistoryStore store(path(), 4LL << 20);
    store.setSpread(true);
    ASSERT_TRUE(store.open(start));
    EXPECT_EQ(store.database().integer("PRAGMA wal_autocheckpoint"), 0);
    QDateTime t = start;
    for (int m = 0; m < 40; ++m, t = t.addSecs(60)) {
        ASSERT_TRUE(writeAt(store, t, busyMinute(t, 12))) << qPrintable(store.error());
        while (store.maintaining())
            ASSERT_TRUE(store.maintain(20)) << qPrintable(store.error());
        ASSERT_LE(QFileInfo(path() + "-wal").size(), store.walBytes()) << "minute " << m;
        ASSERT_LE(filesSize(), store.maxBytes());
    }
    store.checkpoints().wait();
    EXPECT_GT(store.checkpoints().completed(), 0);
    EXPECT_FALSE(store.checkpoints().lastResult().error.has_value());
    EXPECT_GT(store.checkpoints().completed(), 5);
    EXPECT_EQ(read(QStringLiteral("0011223%1").arg(7, 5, 10, QLatin1Char('0')), Resolution::Minute).size(), 40 * 16);
}

// A checkpoint that fails (here the disk is full when it copies the log into the
// file) is the next write's failure, once, as any failed write: the recorder reports
// it and goes on. The write after it succeeds.
TEST_F(HistoryStoreTest, ACheckpointThatFailsIsReportedByTheNextWriteOnceAndWritingGoesOn)
{
    HistoryStore store(path(), 4LL << 20);
    store.setSpread(true);
    ASSERT_TRUE(store.open(start));
    QSemaphore go;
    // Held back until the disk is full; never for ever, should the test be wrong.
    store.checkpoints().setBeforeEachCheckpoint([&go] { go.tryAcquire(1, 30000); });
    QDateTime t = start;
    int m = 0;
    for (; m < 40 && !store.checkpoints().inFlight(); ++m, t = t.addSecs(60))
        ASSERT_TRUE(writeAt(store, t, busyMinute(t, 12))) << qPrintable(store.error());
    ASSERT_TRUE(store.checkpoints().inFlight()) << "the log passed its mark after " << m << " minutes";
    {
        const FileSizeLimit full(rlim_t(QFileInfo(path()).size()));
        go.release();
        store.checkpoints().wait();
    }
    store.checkpoints().setBeforeEachCheckpoint({});
    ASSERT_TRUE(store.checkpoints().lastResult().error.has_value()) << "the checkpoint failed";

    EXPECT_FALSE(writeAt(store, t, busyMinute(t, 1)));
    EXPECT_FALSE(store.error().isEmpty());
    t = t.addSecs(60);
    EXPECT_TRUE(writeAt(store, t, busyMinute(t, 1))) << "reported once: " << qPrintable(store.error());
    store.checkpoints().wait();
    EXPECT_EQ(read(QStringLiteral("0011223%1").arg(0, 5, 10, QLatin1Char('0')), Resolution::Minute, 1).size(), m + 1)
        << "every minute but the one refused is kept";
}

// Closing while a checkpoint runs: the close waits for it, the worker's connection
// is gone with it, and the file is whole.
TEST_F(HistoryStoreTest, ClosingDuringACheckpointWaitsForItAndLeavesTheFileWhole)
{
    HistoryStore store(path(), 4LL << 20);
    store.setSpread(true);
    ASSERT_TRUE(store.open(start));
    QSemaphore entered;
    HistoryCheckpointer &checkpoints = store.checkpoints();
    // The worker stays inside its checkpoint until the store is closing.
    checkpoints.setBeforeEachCheckpoint([&] {
        entered.release();
        const QDeadlineTimer deadline(30000);
        while (!checkpoints.stopping() && !deadline.hasExpired())
            std::this_thread::yield();
    });
    QDateTime t = start;
    int m = 0;
    for (; m < 40 && !checkpoints.inFlight(); ++m, t = t.addSecs(60))
        ASSERT_TRUE(writeAt(store, t, busyMinute(t, 12))) << qPrintable(store.error());
    ASSERT_TRUE(entered.tryAcquire(1, 30000)) << "a checkpoint began";
    store.close();
    EXPECT_FALSE(checkpoints.inFlight());
    EXPECT_FALSE(checkpoints.lastResult().ran) << "one not yet begun when the store closed is skipped";
    for (const QString &name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.startsWith("history-checkpoint-")) << qPrintable(name);
    HistoryReader reader;
    ASSERT_TRUE(reader.open(path())) << qPrintable(reader.error());
    EXPECT_EQ(reader.samples(QStringLiteral("0011223%1").arg(3, 5, 10, QLatin1Char('0')), 2, 0,
                             std::numeric_limits<qint32>::max(), Resolution::Minute)
                  .size(),
              m);
    HistoryDatabase check;
    ASSERT_TRUE(check.open(path(), HistoryDatabase::Mode::ReadOnly));
    QSqlQuery q(check.db());
    ASSERT_TRUE(q.exec("PRAGMA quick_check") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ok");
}
