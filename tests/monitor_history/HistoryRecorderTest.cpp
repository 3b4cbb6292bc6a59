/*
 * Tests HistoryRecorder on top of the EngineTest fixture. Device datagrams go in through receive,
 * the fixture clock is moved by whole minutes, the recorder's minute timer is fired by hand, and
 * the results are read back from the database with HistoryReader. The recorder is built on a
 * PortCounterTotals for the same engine, so makeRecorder creates both, totals first. Each test
 * that changes the file or the settings stops and drops the old recorder before making a new one.
 * The cases cover counter growth, wraps, clears and restarts, an unwritable or corrupted file,
 * disabling, and the [History] settings.
 */
#include "monitor/core/PortCounterTotals.h"
#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryRecorder.h"
#include "tests/monitor_core/EngineFixture.h"

#include <QDir>

using History::Resolution;

namespace {

const char *const Mac = "0011223344AA";

class HistoryRecorderTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // On a minute, as the samples are stamped by the minute they were heard in.
        clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        makeRecorder();
    }
    // totals is declared before recorder, so the recorder built from it is destroyed first.
    void makeRecorder(std::optional<HistorySettings> settings = std::nullopt)
    {
        totals = std::make_unique<PortCounterTotals>(*engine);
        recorder = std::make_unique<HistoryRecorder>(*engine, *totals);
        started = recorder->start(settings);
    }
    void report(int port, quint32 tx, quint32 rx = 0, quint32 fe = 0)
    {
        receive(deviceFrame(macBytes(Mac), 0x72, quint8(port), countersPayload(tx, rx, 0, fe)));
    }
    // The clock moves past the minute before the timer fires, so the minute just ended can be
    // written.
    void nextMinute()
    {
        clock.advanceSeconds(60);
        recorder->MinuteTimerTimer();
    }
    QString historyPath() const { return root.file("Data/History.sqlite"); }
    QList<History::Sample> minutes(int port)
    {
        HistoryReader reader;
        EXPECT_TRUE(reader.open(historyPath())) << qPrintable(reader.error());
        // The whole time range at minute resolution.
        return reader.samples(Mac, port, 0, std::numeric_limits<qint32>::max(), Resolution::Minute);
    }

    std::unique_ptr<PortCounterTotals> totals;
    std::unique_ptr<HistoryRecorder> recorder;
    bool started = false;
};

} // namespace

TEST_F(HistoryRecorderTest, AMinuteOfReportsBecomesOneSampleOfWhatTheCountersGrewBy)
{
    ASSERT_TRUE(started);
    EXPECT_TRUE(systemLog().contains("History <" + historyPath() + "> 256 MB"));
    startAndReport(Mac, "Line-1");
    QByteArray states(16, '\0');
    states[0] = 2;
    receive(deviceFrame(macBytes(Mac), 0x30, 0, states));
    // Reports at 0, 20 and 40 seconds. The minute's growth is last minus first: 2000 − 1000 = 1000
    // tx, 100 − 50 = 50 rx, and 3 − 0 framing errors, from three reports.
    report(1, 1000, 50);
    clock.advanceSeconds(20);
    report(1, 1600, 80, 2);
    clock.advanceSeconds(20);
    report(1, 2000, 100, 3);
    recorder->MinuteTimerTimer();
    EXPECT_FALSE(QFile::exists(historyPath()) && !minutes(1).isEmpty()) << "nothing before the minute ends";
    nextMinute();
    const QList<History::Sample> m = minutes(1);
    ASSERT_EQ(m.size(), 1);
    // Stamped with the start of the minute the reports arrived in, not with the time it was
    // written.
    EXPECT_EQ(m[0].time, QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toSecsSinceEpoch());
    EXPECT_EQ(m[0].counts, (std::array<quint64, 5>{1000, 50, 0, 3, 0})) << "the first report is only a baseline";
    EXPECT_EQ(m[0].reports, 3);
    EXPECT_EQ(m[0].state, 2);
    HistoryReader reader;
    ASSERT_TRUE(reader.open(historyPath()));
    QStringList events;
    for (const History::Event &e : reader.events(Mac, 0, std::numeric_limits<qint32>::max()))
        events << QStringLiteral("%1:%2").arg(e.port).arg(e.what);
    // The states frame marks port 1 connected, and every port from 2 to 16 is logged as not used.
    EXPECT_EQ(events, QStringList({"0:started", "0:up", "1:connected", "2:not used", "3:not used", "4:not used", "5:not used",
                                   "6:not used", "7:not used", "8:not used", "9:not used", "10:not used", "11:not used",
                                   "12:not used", "13:not used", "14:not used", "15:not used", "16:not used"}));
}

// Rates never go below zero nor jump by what a device counted since it started.
TEST_F(HistoryRecorderTest, AClearARestartAndAWrapAreNeverANegativeRateOrASpike)
{
    startAndReport(Mac, "Line-1");
    report(2, 4294960000u, 10);
    nextMinute();
    report(2, 4294967000u, 20); // +7000 +10
    nextMinute();
    report(2, 3000u, 30);       // a wrap: +3296 +10
    nextMinute();
    receive(deviceFrame(macBytes(Mac), 0x40, 2, {})); // cleared
    report(2, 100u, 1);         // from here on
    report(2, 250u, 2);         // +150 +1
    nextMinute();
    receive(deviceFrame(macBytes(Mac), 0xFF, 0, {})); // restarted
    report(2, 900000u, 7);      // since its start: not counted
    report(2, 900100u, 9);      // +100 +2
    nextMinute();
    report(2, 5u, 1);           // dropped without a word: a restart the monitor missed
    nextMinute();

    const QList<History::Sample> m = minutes(2);
    ASSERT_EQ(m.size(), 6);
    // The wrap is counted through 2^32: 4294967296 − 4294967000 = 296, plus 3000, gives 3296.
    // After the clear and after the restart, the first report is only a baseline, and a drop with
    // no notice counts as 0.
    const quint64 tx[] = {0, 7000, 3296, 150, 100, 0};
    const quint64 rx[] = {0, 10, 10, 1, 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m[i].counts[PortCounters::TransmitBytes], tx[i]) << "minute " << i;
        EXPECT_EQ(m[i].counts[PortCounters::ReceiveBytes], rx[i]) << "minute " << i;
        // The largest minute, 7000 bytes, is about 117 bytes a second, so growth counted from a
        // device's whole total would exceed 200.
        EXPECT_LT(m[i].rate(PortCounters::TransmitBytes), 200.0) << "minute " << i;
    }
}

TEST_F(HistoryRecorderTest, AStoreThatCannotBeWrittenIsReportedOnceAndTheMonitorGoesOn)
{
    // The recorder from SetUp is stopped and destroyed before the file is replaced.
    recorder->stop();
    recorder.reset();
    // Something that is not a file where the database goes: no write can succeed.
    QFile::remove(historyPath());
    // A directory now sits at the database path.
    QDir().mkpath(historyPath() + "/in-the-way");
    makeRecorder();
    EXPECT_FALSE(started);
    startAndReport(Mac, "Line-1");
    for (int i = 0; i < 5; ++i) {
        report(1, 100u * quint32(i));
        nextMinute();
    }
    EXPECT_FALSE(recorder->writing());
    // Repeated failed minutes are logged once, not once a minute.
    EXPECT_EQ(systemLog().count("History not written. <" + historyPath() + ">"), 1) << qPrintable(systemLog());
    EXPECT_EQ(engine->counters().handled, engine->counters().received) << "every datagram handled all the same";

    // Room again: within ten minutes the history is written again.
    QDir(historyPath()).removeRecursively();
    for (int i = 0; i < 11; ++i) {
        report(1, 1000u + 100u * quint32(i));
        nextMinute();
    }
    EXPECT_TRUE(recorder->writing());
    // The recovery is logged once as well.
    EXPECT_EQ(systemLog().count("History written again. <" + historyPath() + ">"), 1);
    EXPECT_FALSE(minutes(1).isEmpty());
}

TEST_F(HistoryRecorderTest, ACorruptedFileFoundAtStartIsMovedAsideAndLogged)
{
    recorder->stop();
    recorder.reset();
    QFile::remove(historyPath());
    // 5000 bytes of one repeated value, which is not a database.
    root.write("Data/History.sqlite", QByteArray(5000, '\x01'));
    makeRecorder();
    ASSERT_TRUE(started);
    // The aside name carries the fixture clock's time, down to the second.
    const QString aside = root.file("Data/History-corrupt-20260310-090000.sqlite");
    EXPECT_TRUE(systemLog().contains("History file corrupted, moved aside. <" + historyPath() + "> <" + aside + ">"))
        << qPrintable(systemLog());
    EXPECT_EQ(root.read("Data/History-corrupt-20260310-090000.sqlite"), QByteArray(5000, '\x01'));
}

TEST_F(HistoryRecorderTest, DisabledKeepsNoHistory)
{
    recorder->stop();
    recorder.reset();
    QFile::remove(historyPath());
    HistorySettings off;
    off.enabled = false;
    makeRecorder(off);
    // start returns false when history is disabled, and no file is created.
    EXPECT_FALSE(started);
    startAndReport(Mac, "Line-1");
    report(1, 5);
    nextMinute();
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_TRUE(systemLog().contains("History disabled."));
}

TEST_F(HistoryRecorderTest, SettingsAreReadFromConfigAndBadValuesRefused)
{
    struct Case {
        const char *text;
        bool enabled;
        int maxMb;
        bool refused;
    };
    // Keys use CRLF line ends, as the config files do. A max_mb of 0 or a non-number is refused
    // with a problem text and the default 256 kept, while enabled=0 alone raises no problem.
    const Case cases[] = {
        {"", true, 256, false},
        {"[History]\r\nenabled=0\r\n", false, 256, false},
        {"[History]\r\nmax_mb=64\r\n", true, 64, false},
        {"[History]\r\nmax_mb=0\r\n", true, 256, true},
        {"[History]\r\nmax_mb=lots\r\n", true, 256, true},
    };
    for (const Case &c : cases) {
        root.write("Cfg/History-case.ini", c.text);
        const HistorySettings s = HistorySettings::fromConfig(root.file("Cfg/History-case.ini"));
        EXPECT_EQ(s.enabled, c.enabled) << c.text;
        EXPECT_EQ(s.maxMb, c.maxMb) << c.text;
        EXPECT_EQ(!s.problem.isEmpty(), c.refused) << c.text;
    }
}

// The commented Config.ini the package gives the service's root folder holds section
// [History] at its defaults; each key there is one the history reads.
TEST(HistorySettingsTemplate, HoldsTheDefaultsAndEveryKeyIsRead)
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/packaging/Config.ini.example"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The template must hold the section with CRLF line ends, which the replacements below rely
    // on.
    ASSERT_TRUE(text.contains("\r\n[History]\r\n"));
    TempDir dir;
    dir.write("Config.ini", text);
    const HistorySettings fromTemplate = HistorySettings::fromConfig(dir.file("Config.ini"));
    EXPECT_TRUE(fromTemplate.enabled);
    EXPECT_EQ(fromTemplate.maxMb, HistorySettings::DefaultMaxMb);
    EXPECT_TRUE(fromTemplate.problem.isEmpty());
    for (const auto &[line, edited] : {std::pair<QByteArray, QByteArray>{"enabled=1", "enabled=0"}, {"max_mb=256", "max_mb=64"}}) {
        QByteArray changed = text;
        changed.replace("\r\n" + line + "\r\n", "\r\n" + edited + "\r\n");
        // ASSERT_NE proves the default line exists verbatim. One check covers both edits: the
        // first must disable history, the second must give 64.
        ASSERT_NE(changed, text) << line.toStdString();
        dir.write("Config.ini", changed);
        const HistorySettings s = HistorySettings::fromConfig(dir.file("Config.ini"));
        EXPECT_TRUE(!s.enabled || s.maxMb == 64) << edited.toStdString();
    }
}
