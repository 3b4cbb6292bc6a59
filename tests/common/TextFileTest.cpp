/*
 * Tests of replacing files through a temporary copy. Each test builds its files in a TempDir,
 * calls TextFile's writers or its cleanup, and then checks what the folder holds. The expected
 * results pin down several cases: a failed write keeps the old content and leaves no temporary
 * behind, a leftover is removed only if it matches a strict name pattern and does not belong to
 * this process, and a replacement keeps the target's mode and leaves a symbolic link in place.
 */
#include "common/TextFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
QStringList filesIn(const QString &folder)
{
    // Hidden and System entries are listed as well, so no leftover can escape the check. Sorting
    // by name makes the list comparable to a literal.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

TEST(TextFile, WriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    dir.write("Cfg/a.txt", "old");
    QString error;
    ASSERT_TRUE(TextFile::writeAtomic(dir.file("Cfg/a.txt"), "new text\r\n", &error)) << error.toStdString();
    EXPECT_EQ(dir.read("Cfg/a.txt"), "new text\r\n");
    EXPECT_EQ(filesIn(dir.file("Cfg")), QStringList({"a.txt"}));
    // A missing folder is created.
    ASSERT_TRUE(TextFile::writeAtomic(dir.file("New/b.txt"), "b"));
    EXPECT_EQ(dir.read("New/b.txt"), "b");
}

TEST(TextFile, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndSaysWhy)
{
    TempDir dir;
    const QByteArray old(12390, 'o');
    dir.write("DeviceList.txt", old);
    const QByteArray bigger(12000, 'n'); // smaller than the write buffer of Qt's file classes
    QString error;
    {
        // The 4096-byte cap is below the 12000 bytes being written. It ends with this scope, so
        // the read-back and the retry below run without it.
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(TextFile::writeBytesAtomic(dir.file("DeviceList.txt"), bigger, &error));
    }
    EXPECT_EQ(dir.read("DeviceList.txt"), old) << "the old file is kept whole";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(filesIn(dir.path()), QStringList({"DeviceList.txt"})) << "the cut temporary file is removed";

    // Once there is room again the same write succeeds.
    ASSERT_TRUE(TextFile::writeBytesAtomic(dir.file("DeviceList.txt"), bigger, &error));
    EXPECT_EQ(dir.read("DeviceList.txt"), bigger);
}

TEST(TextFile, LeftoverTemporariesOfOtherProcessesAreRemovedAndNothingElse)
{
    TempDir dir;
    // This process's own temporary, named with its pid and counter 0. It matches the pattern but
    // must survive.
    const QByteArray own = "a.ini." + QByteArray::number(qint64(::getpid())) + ".0.tmp";
    for (const QByteArray &name : {QByteArray("a.ini"), QByteArray("a.ini.12.0.tmp"), QByteArray("a.ini.12.13.tmp"),
                                   own, QByteArray("a.ini.x.0.tmp"), QByteArray("a.ini.12.tmp"),
                                   QByteArray("a.ini.12.0.tmp.bak"), QByteArray("b.ini.12.0.tmp"),
                                   QByteArray("aXini.12.0.tmp")})
        dir.write(QString::fromUtf8(name), "x");
    // Of all the names written, only another pid's "a.ini.<digits>.<digits>.tmp" counts as a
    // leftover. A non-numeric part, a missing counter, an extra suffix, another base name, or "X"
    // in place of the dot all keep a file.
    QStringList removed = TextFile::removeLeftoverTemporaries(dir.file("a.ini"));
    // The order of removal follows the directory listing, so it is sorted before comparing.
    removed.sort();
    EXPECT_EQ(removed, QStringList({dir.file("a.ini.12.0.tmp"), dir.file("a.ini.12.13.tmp")}));
    QStringList kept{"a.ini", QString::fromUtf8(own), "a.ini.12.0.tmp.bak", "a.ini.12.tmp", "a.ini.x.0.tmp",
                     "aXini.12.0.tmp", "b.ini.12.0.tmp"};
    kept.sort();
    EXPECT_EQ(filesIn(dir.path()), kept) << "this process's own temporary file may be in use; look-alikes are someone else's";
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(TextFile::removeLeftoverTemporaries(dir.file("missing/a.ini")).isEmpty());
}

TEST(TextFile, ReplacingKeepsTheFileModeAndWritesThroughASymbolicLink)
{
    TempDir dir;
    dir.write("real.ini", "a");
    // An owner-only mode, so the check below can tell a kept mode from a fresh default.
    QFile::setPermissions(dir.file("real.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(QFile::link(dir.file("real.ini"), dir.file("link.ini")));
    ASSERT_TRUE(TextFile::writeAtomic(dir.file("link.ini"), "b"));
    // The link itself survives, so the write went to its target instead of replacing the link with
    // a plain file.
    EXPECT_TRUE(QFileInfo(dir.file("link.ini")).isSymLink());
    EXPECT_EQ(dir.read("real.ini"), "b");
    const QFileDevice::Permissions mode = QFile::permissions(dir.file("real.ini"));
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}
