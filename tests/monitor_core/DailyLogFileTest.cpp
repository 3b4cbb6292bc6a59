#include "common/fakes/FakeClock.h"
#include "monitor/core/DailyLogFile.h"
#include "monitor/core/EventLog.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/core/SystemLog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {
QDateTime at(int hh, int mm, int ss) { return QDateTime(QDate(2007, 5, 9), QTime(hh, mm, ss)); }
} // namespace

// A monitor killed, or stopped on a full disk, in the middle of a line leaves the
// day's file without its last line end; the next run's first line must not be glued
// to that cut record.
struct CutCase {
    const char *name;
    QByteArray before;
    QByteArray after; // what the file holds after one more line
};

class CutLastLine : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutLastLine, IsEndedBeforeTheFirstNewLine)
{
    const CutCase c = GetParam();
    TempDir dir;
    dir.write("Log/200705/09.log", c.before);
    dir.write("Log/2007-05-09.log", c.before);
    FakeClock clock(at(8, 0, 0));
    SystemLog system(dir.file("Log"), clock);
    ASSERT_TRUE(system.open());
    system.write("new");
    system.close();
    EXPECT_EQ(dir.read("Log/200705/09.log").toStdString(), (c.after + "[08:00:00]new \r\n").toStdString());

    GeneralSettings switches;
    switches.deviceLog = true;
    EventLog events(dir.file("Log"), clock, switches, [](const QString &) { return QStringLiteral("Boiler-3"); });
    ASSERT_TRUE(events.open());
    events.write("0011223344AA", "", "System ready");
    events.close();
    EXPECT_EQ(dir.read("Log/2007-05-09.log").toStdString(),
              (c.after + "[20070509-080000][Boiler-3] System ready\r\n").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutLastLine,
    ::testing::Values(CutCase{"CutInsideALine", "[07:59:58]whole \r\n[07:59:59]cut in the mid",
                              "[07:59:58]whole \r\n[07:59:59]cut in the mid\r\n"},
                      CutCase{"CutBetweenCrAndLf", "[07:59:59]cut after CR \r", "[07:59:59]cut after CR \r\n"},
                      CutCase{"Whole", "[07:59:59]whole \r\n", "[07:59:59]whole \r\n"},
                      CutCase{"EndedByLfOnly", "[07:59:59]edited \n", "[07:59:59]edited \n"},
                      CutCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DailyLogFile, ACutLineIsEndedOnlyWhenALineFollows)
{
    TempDir dir;
    dir.write("day.log", "cut");
    DailyLogFile file([&](const QDate &) { return dir.file("day.log"); }, {});
    ASSERT_TRUE(file.open(QDate(2007, 5, 9)));
    file.flush();
    file.close();
    EXPECT_EQ(dir.read("day.log"), "cut");
}

// A write on a full disk names the system's reason, and the lines that could not be
// written are noted by one line once writing works again.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = std::make_unique<DailyLogFile>(
            [this](const QDate &) { return dir.file("day.log"); }, [this](const QString &p) { problems << p; },
            [](const QDateTime &when, const QString &message) {
                return '[' + when.time().toString("HH:mm:ss") + ']' + message;
            });
        ASSERT_TRUE(file->open(QDate(2007, 5, 9)));
    }
    QStringList lines() const { return QString::fromUtf8(dir.read("day.log")).split("\r\n"); }
    // One line of plain text, as the logs hand theirs over.
    void append(const QDateTime &when, const QString &line) { file->appendLines(when, line.toUtf8() + "\r\n", 1); }

    TempDir dir;
    QStringList problems;
    std::unique_ptr<DailyLogFile> file;
};

TEST_F(FullDisk, TheFailureIsReportedWithTheSystemsReason)
{
    {
        const FileSizeLimit limit(10);
        append(at(8, 0, 0), "a line longer than the ten bytes the disk has room for");
        file->flush();
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toStdString(),
              "cannot write log file " + dir.file("day.log").toStdString() + ": " + std::strerror(EFBIG)
                  + "; its lines are held back until there is room, and counted when there are too many");
    EXPECT_FALSE(problems[0].contains("Unknown error"));
}

TEST_F(FullDisk, HeldBackLinesAreWrittenWholeAndTheDroppedOnesNotedByOneLine)
{
    file->setHeldBackLimit(200);
    append(at(8, 0, 0), "before");
    file->flush();
    {
        const FileSizeLimit limit(30); // "before" and half of the next line
        for (int i = 1; i <= 12; ++i)
            append(at(8, 0, i), QStringLiteral("line %1 of the spell, thirty-five bytes").arg(i, 2, 10, QLatin1Char('0')));
        file->flush();
        file->flush();
    }
    EXPECT_EQ(problems.size(), 1) << "one report for the spell";
    file->flush();
    append(at(8, 1, 0), "room again");
    file->flush();
    file->close();

    const QStringList written = lines();
    // Every line is whole: the one cut by the full disk was finished from the buffer.
    const QRegularExpression whole(QStringLiteral("^(before|line \\d\\d of the spell, thirty-five bytes|room again|"
                                                  "\\[08:00:12\\]\\d+ lines could not be written between .*)$"));
    for (const QString &line : written.mid(0, written.size() - 1))
        EXPECT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(written.last().isEmpty());
    // The lines held back come first, in order, then the note of the dropped ones, then what followed.
    ASSERT_GE(written.size(), 4);
    EXPECT_EQ(written[0], "before");
    const int kept = int(written.size()) - 4;
    EXPECT_EQ(kept, 5) << "200 bytes hold five lines of 38";
    for (int i = 1; i <= kept; ++i)
        EXPECT_TRUE(written[i].startsWith(QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0'))));
    EXPECT_EQ(written[kept + 1].toStdString(),
              QStringLiteral("[08:00:12]%1 lines could not be written between 2007/05/09 08:00:%2 and 2007/05/09 08:00:12")
                  .arg(12 - kept)
                  .arg(kept + 1, 2, 10, QLatin1Char('0'))
                  .toStdString());
    EXPECT_EQ(written[kept + 2], "room again");
}

TEST_F(FullDisk, LinesLostWhenTheFileClosesAreNotedInTheNextDaysFile)
{
    {
        const FileSizeLimit limit(0);
        append(at(23, 59, 58), "lost 1");
        append(at(23, 59, 59), "lost 2");
        file->close();
    }
    EXPECT_TRUE(problems.last().startsWith("2 lines could not be written to log file ")) << problems.last().toStdString();
    ASSERT_TRUE(file->open(QDate(2007, 5, 10)));
    append(QDateTime(QDate(2007, 5, 10), QTime(0, 0, 1)), "next day");
    file->flush();
    EXPECT_EQ(dir.read("day.log").toStdString(),
              "[00:00:01]2 lines could not be written between 2007/05/09 23:59:58 and 2007/05/09 23:59:59\r\nnext day\r\n");
}

// Each log notes the lines it lost in its own line format, in the next file it can open:
// here the last day of a month cannot be written (a file stands where its file or folder
// belongs), the first day of the next can.
TEST(LogGapNote, EachLogNotesLostLinesInItsOwnFormat)
{
    const QDateTime lost1(QDate(2007, 5, 31), QTime(23, 59, 58));
    const QDateTime lost2(QDate(2007, 5, 31), QTime(23, 59, 59));
    const QDateTime next(QDate(2007, 6, 1), QTime(0, 0, 1));
    const char *between = "2 lines could not be written between 2007/05/31 23:59:58 and 2007/05/31 23:59:59";
    {
        TempDir dir;
        dir.write("Log/200705", "not a folder");
        FakeClock clock(lost1);
        SystemLog system(dir.file("Log"), clock);
        EXPECT_FALSE(system.open());
        system.write("lost 1");
        clock.set(lost2);
        system.write("lost 2");
        clock.set(next);
        system.write("kept");
        system.close();
        EXPECT_EQ(dir.read("Log/200706/01.log").toStdString(),
                  std::string("[00:00:01]") + between + " \r\n[00:00:01]kept \r\n");
    }
    {
        TempDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.file("Log/2007-05-31.log")));
        FakeClock clock(lost1);
        GeneralSettings switches;
        switches.deviceLog = true;
        EventLog events(dir.file("Log"), clock, switches, [](const QString &) { return QStringLiteral("Boiler-3"); });
        EXPECT_FALSE(events.open());
        events.write("0011223344AA", "", "lost 1");
        clock.set(lost2);
        events.write("0011223344AA", "", "lost 2");
        clock.set(next);
        events.write("0011223344AA", "", "kept");
        events.close();
        EXPECT_EQ(dir.read("Log/2007-06-01.log").toStdString(),
                  std::string("[20070601-000001][] ") + between + "\r\n[20070601-000001][Boiler-3] kept\r\n");
    }
}
