// A real full disk and a real read-only folder, as root sees them too: a tiny tmpfs and a
// read-only bind mount. Mounting needs a mount namespace of the test's own, so CTest runs
// these cases through tests/monitor_history/in_private_mounts.sh (unshare --mount); run
// anywhere else they skip.
#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryStore.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

const QString Mac = QStringLiteral("0011223344AA");

HistoryStore::Batch batchAt(qint64 t, int devices)
{
    HistoryStore::Batch batch;
    // Builds one minute of samples for devices numbered 00 upward in the last two digits of the
    // MAC, 16 ports each. The tx count differs by device.
    for (int d = 0; d < devices; ++d)
        for (int p = 1; p <= 16; ++p) {
            History::Sample s;
            s.time = t;
            s.port = p;
            s.counts = {quint64(1000 + d), 2000, 0, 0, 0};
            s.state = 2;
            s.reports = 1;
            batch.samples.append({QStringLiteral("0011223344%1").arg(d, 2, 10, QLatin1Char('0')), s});
        }
    return batch;
}

class HistoryOnRealFileSystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable marks that the test is running inside its own mount namespace.
        if (qEnvironmentVariable("CORVANEL_PRIVATE_MOUNTS") != QLatin1String("1"))
            GTEST_SKIP() << "mounts only inside a mount namespace of its own (ctest runs it through unshare)";
    }
    void TearDown() override
    {
        // MNT_DETACH unmounts even while something is still open. Because mounted lists the newest
        // mount first, stacked mounts come off from the top down.
        for (const QString &m : mounted)
            umount2(m.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mountAt(const QString &source, const QString &target, const char *type, unsigned long flags, const char *options)
    {
        if (mount(source.toLocal8Bit().constData(), target.toLocal8Bit().constData(), type, flags, options) != 0) {
            error = std::strerror(errno);
            return false;
        }
        mounted.prepend(target);
        return true;
    }
    TempDir dir;
    QStringList mounted;
    std::string error;
    const QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
};

} // namespace

TEST_F(HistoryOnRealFileSystems, AFullDiskFailsAWriteAndKeepsWhatWasWritten)
{
    const QString disk = dir.file("disk");
    QDir().mkpath(disk);
    // A 192 kB tmpfs, far below the store's 256 MB limit, so the disk fills long before that limit
    // matters.
    ASSERT_TRUE(mountAt("tmpfs", disk, "tmpfs", 0, "size=192k")) << error;
    HistoryStore store(disk + "/History.sqlite", 256LL << 20);
    ASSERT_TRUE(store.open(start)) << qPrintable(store.error());
    int written = 0;
    bool failed = false;
    // Each minute is 4 devices times 16 ports, 64 samples. Writing stops at the first minute that
    // fails.
    for (int m = 0; m < 200 && !failed; ++m) {
        if (store.write(batchAt(start.addSecs(60 * m).toSecsSinceEpoch(), 4), start.addSecs(60 * m + 60)))
            ++written;
        else
            failed = true;
    }
    ASSERT_TRUE(failed) << "192 kB hold no 200 minutes of 64 ports";
    EXPECT_GT(written, 0);
    EXPECT_EQ(store.trouble(), HistoryDatabase::Trouble::Full) << qPrintable(store.error());
    store.close();
    HistoryReader reader;
    ASSERT_TRUE(reader.open(disk + "/History.sqlite")) << qPrintable(reader.error());
    // Reading device 00's port 1 over the whole time range: one sample per successful write shows
    // the failed batch left no part of itself behind.
    EXPECT_EQ(reader.samples("001122334400", 1, 0, std::numeric_limits<qint32>::max(), History::Resolution::Minute).size(),
              written)
        << "every minute written before the disk filled is whole";
}

TEST_F(HistoryOnRealFileSystems, AReadOnlyFolderIsReportedAsSuch)
{
    const QString folder = dir.file("Data");
    {
        // This store goes out of scope at the end of the block, before the folder is made
        // read-only.
        HistoryStore store(folder + "/History.sqlite", 256LL << 20);
        ASSERT_TRUE(store.open(start));
        ASSERT_TRUE(store.write(batchAt(start.toSecsSinceEpoch(), 1), start.addSecs(60)));
    }
    // A bind mount of the folder onto itself, then a remount of that bind with MS_RDONLY. Linux
    // only makes a bind mount read-only through this second remount call.
    ASSERT_TRUE(mountAt(folder, folder, nullptr, MS_BIND, nullptr)) << error;
    ASSERT_TRUE(mountAt(folder, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)) << error;
    HistoryStore store(folder + "/History.sqlite", 256LL << 20);
    const bool opened = store.open(start.addSecs(120));
    // Either the open or the write may fail on a read-only folder, and the expectation below
    // accepts either trouble.
    const bool wrote = opened && store.write(batchAt(start.addSecs(60).toSecsSinceEpoch(), 1), start.addSecs(120));
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(store.trouble() == HistoryDatabase::Trouble::ReadOnly || store.trouble() == HistoryDatabase::Trouble::CannotOpen)
        << int(store.trouble()) << " " << qPrintable(store.error());
    EXPECT_FALSE(store.error().isEmpty());
    EXPECT_TRUE(store.movedAside().isEmpty()) << "a read-only file is not taken for a corrupted one";
}
