/*
 * Tests the two logs against files in a temporary folder, with a clock each test sets. SystemLog
 * writes "[hh:mm:ss]text " lines into Log/yyyyMM/dd.log. EventLog writes "[yyyyMMdd-hhmmss][name]"
 * lines into Log/yyyy-MM-dd.log, and recentLines gives the day's newest lines, including those the
 * file held at open. The cases cover the midnight rollover, appending, one report per spell of
 * write failure, the device and port switches, escaping of control and mark characters, and a run
 * of port lines matching the same lines written one by one.
 */
#include "common/fakes/FakeClock.h"
#include "monitor/core/EventLog.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/core/SystemLog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {
// Builds a local date and time for FakeClock.
QDateTime at(int y, int m, int d, int hh, int mm, int ss) { return QDateTime(QDate(y, m, d), QTime(hh, mm, ss)); }
// Name lookup handed to EventLog: one known MAC maps to Boiler-3, and any other MAC to Default
// name<MAC>.
QString namer(const QString &mac) { return mac == "0011223344AA" ? "Boiler-3<0011223344AA>" : "Default name<" + mac + ">"; }
} // namespace

TEST(SystemLog, WritesTimeStampedLinesWithTrailingSpaceIntoMonthFolderAndDayFile)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 8, 5, 3));
    SystemLog log(dir.file("Log"), clock);
    ASSERT_TRUE(log.open());
    log.write("Corvanel Start");
    log.write(" ");
    log.close();
    // Every line gets a trailing space before CR LF, so a message of one space ends with two
    // spaces.
    EXPECT_EQ(dir.read("Log/200705/09.log"), "[08:05:03]Corvanel Start \r\n[08:05:03]  \r\n");
}

TEST(SystemLog, AppendsToAnExistingFile)
{
    TempDir dir;
    dir.write("Log/200705/09.log", "old\r\n");
    FakeClock clock(at(2007, 5, 9, 8, 0, 0));
    SystemLog log(dir.file("Log"), clock);
    log.open();
    log.write("new");
    log.close();
    EXPECT_EQ(dir.read("Log/200705/09.log"), "old\r\n[08:00:00]new \r\n");
}

TEST(SystemLog, LinesAfterMidnightGoToTheNextDaysFile)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 31, 23, 59, 59));
    SystemLog log(dir.file("Log"), clock);
    log.open();
    log.write("before");
    // Two seconds later it is 00:00:01 on 1 June, so the month folder changes as well as the day
    // file.
    clock.advanceSeconds(2);
    log.write("after");
    log.write("again");
    log.close();
    EXPECT_EQ(dir.read("Log/200705/31.log"), "[23:59:59]before \r\n");
    EXPECT_EQ(dir.read("Log/200706/01.log"), "[00:00:01]after \r\n[00:00:01]again \r\n");
}

TEST(SystemLog, AFolderThatCannotBeCreatedIsReportedOnceAndTheLogGoesOn)
{
    TempDir dir;
    // A file named Log stops the folder from being created.
    dir.write("Log", "a file where the folder should be");
    FakeClock clock;
    QStringList problems;
    SystemLog log(dir.file("Log"), clock, [&](const QString &p) { problems << p; });
    EXPECT_FALSE(log.open());
    log.write("lost");
    log.write("lost too");
    // Three failures, the open and two writes, give a single report.
    EXPECT_EQ(problems.size(), 1);
}

TEST(SystemLog, AFullDiskIsReportedOncePerSpellAndTheLinesAreWrittenWhenThereIsRoomAgain)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 8, 0, 0));
    QStringList problems;
    SystemLog log(dir.file("Log"), clock, [&](const QString &p) { problems << p; });
    ASSERT_TRUE(log.open());
    const QString line(100, 'x');
    {
        // The cap is 1000 bytes. Twenty lines of over 100 bytes each exceed it, so every flush in
        // all three rounds fails.
        const FileSizeLimit limit(1000);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 20; ++i)
                log.write(line);
            log.flush();
        }
        ASSERT_EQ(problems.size(), 1) << "one report for the whole spell";
        // The report names the day file, then gives the reason after the colon.
        EXPECT_TRUE(problems[0].startsWith("cannot write log file " + dir.file("Log/200705/09.log") + ": "));
    }
    log.write("room again");
    log.flush();
    EXPECT_EQ(problems.size(), 1);
    // Only the end of the file is checked: the line written once the cap was lifted is there.
    EXPECT_TRUE(dir.read("Log/200705/09.log").endsWith("[08:00:00]room again \r\n"));
    {
        const FileSizeLimit limit(1000);
        log.write(line);
        log.flush();
    }
    // The successful flush ended the first spell, so this new failure is reported.
    EXPECT_EQ(problems.size(), 2) << "a new spell is reported again";
    log.close();
}

struct EventCase {
    const char *name;
    // Switch inputs; the next two fields are the lines the case expects in the file.
    bool deviceLog;
    bool portLog;
    bool deviceEventWritten;
    bool portEventWritten;
};

class EventLogSwitches : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventLogSwitches, DeviceEventsNeedEitherSwitchPortEventsThePortSwitch)
{
    const EventCase c = GetParam();
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 10, 11, 12));
    GeneralSettings switches;
    switches.deviceLog = c.deviceLog;
    switches.portLog = c.portLog;
    EventLog log(dir.file("Log"), clock, switches, namer);
    log.open();
    // An empty port makes a device event; port 03 makes a port event.
    log.write("0011223344AA", "", "System ready");
    log.write("0011223344AA", "03", "Connect Closed");
    log.close();
    QByteArray expected;
    if (c.deviceEventWritten)
        expected += "[20070509-101112][Boiler-3<0011223344AA>] System ready\r\n";
    if (c.portEventWritten)
        expected += "[20070509-101112][Boiler-3<0011223344AA>]port 03  Connect Closed\r\n";
    EXPECT_EQ(dir.read("Log/2007-05-09.log"), expected);
}

// In portOnly the device event is written as well: the port switch alone lets both kinds through,
// while the device switch lets through only device events.
INSTANTIATE_TEST_SUITE_P(Switches, EventLogSwitches,
                         ::testing::Values(EventCase{"bothOff", false, false, false, false},
                                           EventCase{"deviceOnly", true, false, true, false},
                                           EventCase{"portOnly", false, true, true, true},
                                           EventCase{"both", true, true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EventLog, UnknownDeviceIsNamedByItsMacAndMidnightMovesToTheNextFile)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 23, 59, 59));
    GeneralSettings switches;
    switches.deviceLog = true;
    EventLog log(dir.file("Log"), clock, switches, namer);
    log.open();
    log.write("AABBCCDDEEFF", "", "System ready");
    clock.advanceSeconds(1);
    log.write("AABBCCDDEEFF", "", "System Connect Failed");
    log.close();
    // The second line is stamped 00:00:00 on 10 May, so it opens the next day's file.
    EXPECT_EQ(dir.read("Log/2007-05-09.log"), "[20070509-235959][Default name<AABBCCDDEEFF>] System ready\r\n");
    EXPECT_EQ(dir.read("Log/2007-05-10.log"), "[20070510-000000][Default name<AABBCCDDEEFF>] System Connect Failed\r\n");
}

TEST(SystemLog, AMessageCannotStartALineOfItsOwn)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 8, 5, 3));
    SystemLog log(dir.file("Log"), clock);
    log.open();
    // The explicit length of 21 keeps the NUL that sits in the middle of the text.
    log.write(QString::fromLatin1("a\r\n[00:00:00]forged\0b", 21));
    log.close();
    // CR, LF and NUL become backslash escapes, so the text stays on one line and cannot start a
    // line of its own with a forged time stamp.
    EXPECT_EQ(dir.read("Log/200705/09.log"), "[08:05:03]a\\r\\n[00:00:00]forged\\x00b \r\n");
}

TEST(EventLog, KeepsTheNewestLinesOfTheDayAfterThoseTheFileHeldAtStart)
{
    TempDir dir;
    // A file from an earlier run of the day: more lines than are kept, a line with a
    // byte that is not UTF-8, and CR LF ends.
    QByteArray earlier;
    for (int i = 1; i <= 60; ++i)
        earlier += "[20070509-090000][Old] line " + QByteArray::number(i) + "\r\n";
    // 0xFF is not valid UTF-8; it reads back as the replacement character U+FFFD.
    earlier += "[20070509-090001][Bad \xFF name] System ready\r\n";
    dir.write("Log/2007-05-09.log", earlier);
    FakeClock clock(at(2007, 5, 9, 10, 11, 12));
    GeneralSettings switches;
    switches.deviceLog = true;
    switches.portLog = true;
    EventLog log(dir.file("Log"), clock, switches, namer);
    log.open();

    QStringList recent = log.recentLines(clock.now().date());
    ASSERT_EQ(recent.size(), EventLog::RecentLineCount);
    EXPECT_EQ(recent.first(), "[20070509-090000][Old] line 12");
    EXPECT_EQ(recent.last(), QString::fromUtf8("[20070509-090001][Bad \xEF\xBF\xBD name] System ready"));

    log.write("0011223344AA", "", "System ready");
    log.writeNamed(QString::fromLatin1("Evil\r\n[forged]"), "03", "Connect Closed");
    recent = log.recentLines(clock.now().date());
    ASSERT_EQ(recent.size(), EventLog::RecentLineCount);
    EXPECT_EQ(recent.first(), "[20070509-090000][Old] line 14");
    EXPECT_EQ(recent[recent.size() - 2], "[20070509-101112][Boiler-3<0011223344AA>] System ready");
    // The forged name shows with the same escapes the file holds.
    EXPECT_EQ(recent.last(), "[20070509-101112][Evil\\r\\n[forged]]port 03  Connect Closed") << "as the file has it";

    // Another day has none of them; its first line starts its own list.
    EXPECT_TRUE(log.recentLines(clock.now().date().addDays(1)).isEmpty());
    // 86400 seconds moves the clock to the same time on 10 May. The first write of that day starts
    // a fresh list, and 9 May then gives nothing.
    clock.advanceSeconds(86400);
    log.write("0011223344AA", "", "System Connect Failed");
    EXPECT_EQ(log.recentLines(clock.now().date()), QStringList{"[20070510-101112][Boiler-3<0011223344AA>] System Connect Failed"});
    EXPECT_TRUE(log.recentLines(clock.now().date().addDays(-1)).isEmpty());
    log.close();
}

TEST(EventLog, RecentLinesFromTheEndOfALargeFileAndFromNoFile)
{
    TempDir dir;
    FakeClock clock(at(2007, 5, 9, 10, 11, 12));
    GeneralSettings switches;
    switches.deviceLog = true;
    {
        EventLog none(dir.file("Log"), clock, switches, namer);
        none.open();
        // No file for the day gives an empty list.
        EXPECT_TRUE(none.recentLines(clock.now().date()).isEmpty());
        none.close();
    }
    // Longer than what is read of a file's end: the cut first line is not shown.
    QByteArray big = QByteArray(200 * 1024, 'x') + "\r\n";
    for (int i = 1; i <= 3; ++i)
        big += "[20070509-090000][Old] line " + QByteArray::number(i) + "\r\n";
    dir.write("Log/2007-05-09.log", big);
    EventLog log(dir.file("Log"), clock, switches, namer);
    log.open();
    EXPECT_EQ(log.recentLines(clock.now().date()),
              (QStringList{"[20070509-090000][Old] line 1", "[20070509-090000][Old] line 2", "[20070509-090000][Old] line 3"}));
    log.close();
}

// A line is escaped once on its way to the event log, and what the file holds is what
// the recent lines show; the system log escapes the same characters the same way.
TEST(Logs, TextWithControlCharactersAndMarksIsEscapedAlikeInEveryLog)
{
    // Each text goes five ways: as the name in a device line and in a port line, as a message, as
    // the shared name of a port run, and into the system log. The expected escaped bytes are the
    // same for all five.
    const struct {
        const char *name;
        QString text;
        QByteArray written; // as the files hold it
    } cases[] = {
        {"plain", "Boiler-3<0011223344AA>", "Boiler-3<0011223344AA>"},
        {"line breaks", "Evil\r\n[forged]\x1B[2J", "Evil\\r\\n[forged]\\x1B[2J"},
        {"nul and del", QString("a") + QChar(0) + "b" + QChar(0x7F), "a\\x00b\\x7F"},
        {"other breaks", QString("x") + QChar(0x85) + "y" + QChar(0x2028) + "z" + QChar(0x2029), "x\\u0085y\\u2028z\\u2029"},
        {"marks", QString("Boiler") + QChar(0x202E) + "gpj.exe" + QChar(0x200F) + QChar(0xFEFF), "Boiler\\u202Egpj.exe\\u200F\\uFEFF"},
        {"utf8", QString::fromUtf8("보일러\t\xF0\x9F\x98\x80 back\\slash"), "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC\\t\xF0\x9F\x98\x80 back\\slash"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeClock clock(at(2007, 5, 9, 10, 11, 12));
        GeneralSettings switches;
        switches.portLog = true;
        EventLog events(dir.file("Log"), clock, switches, namer);
        SystemLog system(dir.file("Log"), clock);
        events.open();
        system.open();
        events.writeNamed(c.text, "", "System ready");
        events.writeNamedAt(clock.now(), c.text, "07", "Connect Closed");
        events.writeNamed("Boiler-3", "", c.text);
        // A run of port lines, its shared part escaped once.
        const EventLog::PortLine run[] = {{"01", "Connect Successfully"}, {"16", "Closed\r\n[x]\x7F"}};
        events.writePortLinesAt(clock.now(), c.text, run, 2);
        system.write(c.text);
        const QStringList recent = events.recentLines(clock.now().date());
        events.close();
        system.close();
        const QByteArray lines[] = {"[20070509-101112][" + c.written + "] System ready",
                                    "[20070509-101112][" + c.written + "]port 07  Connect Closed",
                                    "[20070509-101112][Boiler-3] " + c.written,
                                    "[20070509-101112][" + c.written + "]port 01  Connect Successfully",
                                    "[20070509-101112][" + c.written + "]port 16  Closed\\r\\n[x]\\x7F"};
        EXPECT_EQ(dir.read("Log/2007-05-09.log"),
                  lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n" + lines[4] + "\r\n");
        ASSERT_EQ(recent.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(recent[i].toUtf8(), lines[i]) << "as the file has it";
        // The system log wraps the same escaped text in its clock stamp and trailing space.
        EXPECT_EQ(dir.read("Log/200705/09.log"), "[10:11:12]" + c.written + " \r\n");
    }
}

// A run of port lines gives the file and the recent lines exactly what its lines
// written one by one give: thousands of runs of every length, with names of every
// kind, across midnight, the recent lines compared as they go.
TEST(EventLog, ARunOfPortLinesIsWhatItsLinesOneByOneWouldBe)
{
    TempDir runDir;
    TempDir singleDir;
    // Starts ten minutes before midnight. Each step advances the clock by a random amount, so over
    // 3000 steps the run crosses into 10 May, and both day files are compared at the end.
    FakeClock clock(at(2007, 5, 9, 23, 50, 0));
    GeneralSettings switches;
    switches.portLog = true;
    EventLog runs(runDir.file("Log"), clock, switches, namer);
    EventLog singles(singleDir.file("Log"), clock, switches, namer);
    runs.open();
    singles.open();
    // The names are plain, empty, non-ASCII, forged line breaks, 300 characters long, and one with
    // a direction mark.
    const QString names[] = {"Boiler-3", "", QString::fromUtf8("보일러-\xF0\x9F\x98\x80"), "Evil\r\n[forged]",
                             QString(300, QChar('n')), QString("Mark") + QChar(0x202E)};
    // The messages a report writes, none (a state it does not name, first), and one
    // that is not printable ASCII.
    const QByteArray messages[] = {"Connect Closed", "Connect Successfully", "not used", "", "tab\there \xE9"};
    QByteArray ports[17];
    for (int p = 1; p <= 16; ++p)
        ports[p] = QByteArray::number(p).rightJustified(2, '0');
    // A fixed seed gives the same sequence on every run, so any failure repeats.
    SeededRandom next(7);
    for (int step = 0; step < 3000; ++step) {
        clock.advanceSeconds(int(next(2)));
        const QString &name = names[next(6)];
        // One to sixteen lines per run, up to the size of the run array.
        const int count = 1 + int(next(16));
        EventLog::PortLine run[16];
        for (int i = 0; i < count; ++i) {
            const QByteArray &port = ports[1 + next(16)];
            const QByteArray &message = messages[next(5)];
            // No message at all (a state the report does not name, first) is a view of nothing.
            run[i] = {port, message.isEmpty() ? QByteArrayView() : QByteArrayView(message)};
            // The reference log writes each line on its own, in the same order and with the same
            // time as the run.
            singles.writeNamedAt(clock.now(), name, QString::fromLatin1(port), QString::fromLatin1(message));
        }
        runs.writePortLinesAt(clock.now(), name, run, count);
        // Checking every 97th step catches a difference close to where it happens, not only at the
        // end.
        if (step % 97 == 0) {
            ASSERT_EQ(runs.recentLines(clock.now().date()), singles.recentLines(clock.now().date())) << "step " << step;
        }
    }
    // By the end the day holds more lines than are kept, so the list is full.
    EXPECT_EQ(runs.recentLines(clock.now().date()).size(), EventLog::RecentLineCount);
    EXPECT_EQ(runs.recentLines(clock.now().date()), singles.recentLines(clock.now().date()));
    runs.close();
    singles.close();
    for (const char *file : {"Log/2007-05-09.log", "Log/2007-05-10.log"}) {
        SCOPED_TRACE(file);
        // Both files must hold lines, which shows that the runs did cross midnight.
        EXPECT_FALSE(runDir.read(file).isEmpty());
        EXPECT_EQ(runDir.read(file), singleDir.read(file));
    }
}
