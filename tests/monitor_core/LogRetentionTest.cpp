/*
 * Tests LogRetention::purge on a folder holding system log day files (Log/yyyyMM/dd.log) and event
 * log files (Log/yyyy-MM-dd.log), and through the engine, which purges at start-up and again when
 * its log timer runs after midnight. Only well-formed day files older than the kept days are
 * deleted. Other names, impossible dates and month folders that still hold files all stay, and
 * each deletion appears in the system log.
 */
#include "monitor/core/LogRetention.h"
#include "tests/monitor_core/EngineFixture.h"

#include <QDir>

namespace {
// Day files of both logs around the cut-off, and files that are not day files.
void writeLogFiles(const TempDir &root)
{
    // Real day files sit on both sides of the cut-off, mixed with look-alikes: an impossible date
    // (30 February), an unpadded month and day, a .bak suffix and a .txt extension.
    for (const char *name : {"Log/200704/07.log", "Log/200704/08.log", "Log/200704/09.log", "Log/200705/09.log",
                             "Log/200703/31.log", "Log/2007-04-08.log", "Log/2007-04-09.log", "Log/2007-05-09.log",
                             "Log/2006-12-31.log", "Log/notes.txt", "Log/200703/notes.txt", "Log/200702/30.log",
                             "Log/2007-4-1.log", "Log/200704/08.log.bak", "Log/199912/31.txt"})
        root.write(name, "x\r\n");
}
} // namespace

TEST(LogRetention, DeletesDayFilesOfBothLogsOlderThanTheKeptDaysAndNothingElse)
{
    TempDir root;
    writeLogFiles(root);
    // purge returns the deleted paths. They are made relative to the root and sorted, because the
    // order of deletion is not checked.
    const QStringList deleted = LogRetention::purge(root.file("Log"), QDate(2007, 5, 9), 30);
    // 30 days before the 9th of May is the 9th of April: that day is kept.
    QStringList names;
    for (const QString &path : deleted)
        names << QDir(root.path()).relativeFilePath(path);
    names.sort();
    EXPECT_EQ(names, QStringList({"Log/2006-12-31.log", "Log/2007-04-08.log", "Log/200703/31.log", "Log/200704/07.log",
                                  "Log/200704/08.log"}));
    for (const char *kept : {"Log/200704/09.log", "Log/200705/09.log", "Log/2007-04-09.log", "Log/2007-05-09.log",
                             "Log/notes.txt", "Log/200703/notes.txt", "Log/200702/30.log", "Log/2007-4-1.log",
                             "Log/200704/08.log.bak", "Log/199912/31.txt"})
        EXPECT_TRUE(root.exists(kept)) << kept;
    EXPECT_FALSE(root.exists("Log/200703/31.log"));
    EXPECT_TRUE(QDir(root.file("Log/200703")).exists()) << "a month folder that holds other files stays";
}

TEST(LogRetention, AnEmptiedMonthFolderGoesAndZeroDaysKeepsEverything)
{
    TempDir root;
    root.write("Log/200601/01.log", "x");
    root.write("Log/200601/02.log", "x");
    // Zero kept days turns purging off rather than deleting everything before today.
    EXPECT_TRUE(LogRetention::purge(root.file("Log"), QDate(2007, 5, 9), 0).isEmpty());
    EXPECT_TRUE(root.exists("Log/200601/01.log"));
    // With 365 days both 2006 files fall before the cut-off, so they go, and the month folder they
    // leave empty goes with them.
    EXPECT_EQ(LogRetention::purge(root.file("Log"), QDate(2007, 5, 9), 365).size(), 2);
    EXPECT_FALSE(QDir(root.file("Log/200601")).exists());
    // A missing log folder gives an empty list, not an error.
    EXPECT_TRUE(LogRetention::purge(root.file("Missing"), QDate(2007, 5, 9), 1).isEmpty());
}

class Retention : public EngineTest {
protected:
    void SetUp() override
    {
        // The files are written before the engine starts, so its start-up purge finds them.
        writeLogFiles(root);
        EngineTest::SetUp();
    }
    // KeepDays=30 turns retention on for the engine under test.
    QByteArray configText() const override { return "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\n[Log]\r\nKeepDays=30\r\n"; }
};

TEST_F(Retention, OldDayFilesAreDeletedAtStartUpAndAtMidnightAndEachDeletionIsLogged)
{
    // The fixture's clock stands at 10:11:12 on the 9th of May 2007.
    EXPECT_FALSE(root.exists("Log/200704/08.log"));
    EXPECT_FALSE(root.exists("Log/2007-04-08.log"));
    EXPECT_TRUE(root.exists("Log/200704/09.log"));
    EXPECT_TRUE(systemLog().contains("Old log file deleted. <" + root.file("Log/200704/08.log") + "> "));
    EXPECT_TRUE(systemLog().contains("Old log file deleted. <" + root.file("Log/2007-04-08.log") + "> "));

    // Nothing more during the day; after midnight the next day's files go.
    engine->LogTimerTimer();
    EXPECT_TRUE(root.exists("Log/200704/09.log"));
    // Thirty days before 10 May is 10 April, so the files dated 9 April now fall before the
    // cut-off.
    clock.set(QDateTime(QDate(2007, 5, 10), QTime(0, 0, 1)));
    engine->LogTimerTimer();
    EXPECT_FALSE(root.exists("Log/200704/09.log"));
    EXPECT_FALSE(root.exists("Log/2007-04-09.log"));
    EXPECT_TRUE(systemLog().contains("Old log file deleted. <" + root.file("Log/2007-04-09.log") + "> "));
    // The system log file for 9 May is well inside the kept days and stays.
    EXPECT_TRUE(root.exists("Log/200705/09.log"));
}
