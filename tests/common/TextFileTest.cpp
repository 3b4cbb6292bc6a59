#include "common/TextFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
QStringList filesIn(const QString &folder)
{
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

TEST(TextFile, ReplacingKeepsTheFileModeAndWritesThroughASymbolicLink)
{
    TempDir dir;
    dir.write("real.ini", "a");
    QFile::setPermissions(dir.file("real.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(QFile::link(dir.file("real.ini"), dir.file("link.ini")));
    ASSERT_TRUE(TextFile::writeAtomic(dir.file("link.ini"), "b"));
    EXPECT_TRUE(QFileInfo(dir.file("link.ini")).isSymLink());
    EXPECT_EQ(dir.read("real.ini"), "b");
    const QFileDevice::Permissions mode = QFile::permissions(dir.file("real.ini"));
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}
