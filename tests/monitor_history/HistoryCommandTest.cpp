/*
 * Tests the history command-line tool against a small database: parsing of times and MAC
 * addresses, CSV, JSON and plain-table output, usage errors and their exit codes, and a read by
 * the real program while this process writes and holds the root lock. runCommand calls
 * HistoryCommand::run in this process, with memory streams standing in for standard output and
 * error. HistoryCommandTest::SetUp writes three minutes for one device before each test, and the
 * expected rows and rates below follow from that data.
 */
#include "common/RootLock.h"
#include "monitor/history/HistoryCommand.h"
#include "monitor/history/HistoryExport.h"
#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryStore.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using History::Resolution;

namespace {

// A fixed clock passed as now to both the store and the command, so relative times such as -2h
// resolve the same way on every run.
const QDateTime Now(QDate(2026, 3, 10), QTime(12, 0));

struct Output {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the command in this process, its output caught in memory files.
Output runCommand(const QStringList &arguments)
{
    Output o;
    char *outBuffer = nullptr;
    char *errBuffer = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    // open_memstream gives a FILE that writes into a growing heap buffer. Its pointer and size are
    // only valid once the stream is flushed or closed, so both streams are closed before their
    // buffers are copied.
    FILE *out = open_memstream(&outBuffer, &outSize);
    FILE *err = open_memstream(&errBuffer, &errSize);
    o.status = HistoryCommand::run(arguments, Now, out, err);
    std::fclose(out);
    std::fclose(err);
    o.out = QByteArray(outBuffer, qsizetype(outSize));
    o.err = QByteArray(errBuffer, qsizetype(errSize));
    // After fclose the buffers belong to the caller and must be released with free.
    std::free(outBuffer);
    std::free(errBuffer);
    return o;
}

History::Sample sample(qint64 t, int port, quint64 tx, quint64 rx, quint64 fe = 0)
{
    History::Sample s;
    s.time = t;
    s.port = port;
    // The counts follow the CSV column order tx, rx, parity, framing, overrun, so fe lands in the
    // framing slot. State 2 prints as connected in the output below.
    s.counts = {tx, rx, 0, fe, 0};
    s.state = 2;
    s.reports = 3;
    return s;
}

class HistoryCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 256LL << 20 is a 256 MB size limit in bytes.
        HistoryStore store(root.file("Data/History.sqlite"), 256LL << 20);
        ASSERT_TRUE(store.open(Now));
        for (int m = 0; m < 3; ++m) {
            // Three minutes starting one hour before Now. Port 1 sends 6000, 12000 and 18000 bytes
            // and receives 120 each minute. Port 2 counts framing errors 0, 1 and 2. The middle
            // minute also records a closed event on port 1, 5 seconds in.
            const qint64 t = Now.addSecs(-3600 + 60 * m).toSecsSinceEpoch();
            HistoryStore::Batch batch;
            batch.samples = {{"0011223344AA", sample(t, 1, 6000 * quint64(m + 1), 120)},
                             {"0011223344AA", sample(t, 2, 60, 0, quint64(m))}};
            if (m == 1)
                batch.events = {{"0011223344AA", {t + 5, 1, "closed"}}};
            // Each batch is written as of the end of its own minute.
            ASSERT_TRUE(store.write(batch, QDateTime::fromSecsSinceEpoch(t + 60)));
        }
    }
    TempDir root;
};

} // namespace

TEST(HistoryCommandParsing, TimesAndMacs)
{
    const qint64 now = Now.toSecsSinceEpoch();
    struct TimeCase {
        const char *text;
        std::optional<qint64> expected;
    };
    const TimeCase times[] = {
        {"now", now},
        {"-90m", now - 90 * 60},
        {"-36h", now - 36 * 3600},
        {"-7d", now - 7 * 86400},
        {"-2w", now - 14 * 86400},
        {"2026-03-09", QDate(2026, 3, 9).startOfDay().toSecsSinceEpoch()},
        {"2026-03-09T08:30", QDateTime(QDate(2026, 3, 9), QTime(8, 30)).toSecsSinceEpoch()},
        {"2026-03-09 08:30:15", QDateTime(QDate(2026, 3, 9), QTime(8, 30, 15)).toSecsSinceEpoch()},
        {"2026-03-09T08:30:00Z", QDateTime(QDate(2026, 3, 9), QTime(8, 30), Qt::UTC).toSecsSinceEpoch()},
        {"2026-03-09T08:30:00+02:00", QDateTime(QDate(2026, 3, 9), QTime(6, 30), Qt::UTC).toSecsSinceEpoch()},
        {"2026-02-30", std::nullopt},
        {"yesterday", std::nullopt},
        {"-5y", std::nullopt},
        {"", std::nullopt},
    };
    // Relative forms count back from Now in minutes, hours, days or weeks. A date alone means the
    // start of that local day, and a zone suffix is converted from UTC or the offset. Impossible
    // dates, words, unknown units and empty text all give nullopt.
    for (const TimeCase &c : times)
        EXPECT_EQ(HistoryCommand::parseTime(c.text, Now), c.expected) << c.text;

    // A MAC is 12 hex digits, either bare or with one kind of separator used throughout, and comes
    // back upper-case. Mixed separators, wrong lengths and non-hex digits are refused.
    EXPECT_EQ(HistoryCommand::parseMac("0011223344aa"), QString("0011223344AA"));
    EXPECT_EQ(HistoryCommand::parseMac("00:11:22:33:44:AA"), QString("0011223344AA"));
    EXPECT_EQ(HistoryCommand::parseMac("00-11-22-33-44-aa"), QString("0011223344AA"));
    for (const char *bad : {"00:11-22:33:44:AA", "0011223344A", "0011223344AG", "00112233445566", ""})
        EXPECT_EQ(HistoryCommand::parseMac(bad), std::nullopt) << bad;
}

TEST_F(HistoryCommandTest, CsvHasAHeaderRowIsoTimesAndRates)
{
    // -2h from Now takes in all three minutes, since they start one hour back.
    const Output o = runCommand({"--root", root.path(), "--mac", "00:11:22:33:44:aa", "--port", "1", "--from", "-2h", "--csv"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    const QList<QByteArray> lines = o.out.split('\n');
    ASSERT_EQ(lines.size(), 5) << o.out.toStdString(); // header, three samples, the end
    EXPECT_EQ(lines[0], "time,port,seconds,tx_bytes,rx_bytes,parity_errors,framing_errors,overrun_errors,"
                        "tx_bytes_per_second,rx_bytes_per_second,state,reports");
    // Rates divide the minute's counts by its 60 seconds: 6000 / 60 = 100.00 and 120 / 60 = 2.00.
    EXPECT_EQ(lines[1], HistoryExport::isoTime(Now.addSecs(-3600).toSecsSinceEpoch()).toUtf8()
                            + ",1,60,6000,120,0,0,0,100.00,2.00,connected,3");
    EXPECT_TRUE(lines[1].startsWith("2026-03-10T11:00:00")) << lines[1].toStdString();
    EXPECT_TRUE(QDateTime::fromString(QString::fromUtf8(lines[1].split(',')[0]), Qt::ISODate).isValid());
}

TEST_F(HistoryCommandTest, JsonCarriesSamplesAndEvents)
{
    const Output o = runCommand({"--root", root.path(), "--mac", "0011223344AA", "--json"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(o.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << o.out.toStdString();
    EXPECT_EQ(doc["mac"].toString(), "0011223344AA");
    EXPECT_EQ(doc["resolution"].toString(), "minute") << "the last 24 hours are kept by the minute";
    const QJsonArray samples = doc["samples"].toArray();
    // Three samples for port 1 come first, then three for port 2. So index 3 is port 2's first
    // minute, index 5 is its last with 2 framing errors, and index 1 is port 1's second minute at
    // 12000 / 60 = 200 bytes a second.
    ASSERT_EQ(samples.size(), 6);
    EXPECT_EQ(samples[3].toObject()["port"].toInt(), 2);
    EXPECT_EQ(samples[5].toObject()["framing_errors"].toInt(), 2);
    EXPECT_DOUBLE_EQ(samples[1].toObject()["tx_bytes_per_second"].toDouble(), 200.0);
    const QJsonArray events = doc["events"].toArray();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].toObject()["what"].toString(), "closed");
}

TEST_F(HistoryCommandTest, BadArgumentsAndAMissingHistoryAreSaid)
{
    struct Case {
        QStringList arguments;
        int status;
        const char *says;
    };
    const QString r = root.path();
    // Usage errors exit with 2 and a missing database with 1, each naming the problem on standard
    // error. --help exits with 0 and writes to standard output.
    const Case cases[] = {
        {{"--root", r}, 2, "--mac is required"},
        {{"--root", r, "--mac", "xyz"}, 2, "--mac takes"},
        {{"--root", r, "--mac", "0011223344AA", "--port", "17"}, 2, "--port takes"},
        {{"--root", r, "--mac", "0011223344AA", "--from", "soon"}, 2, "--from:"},
        {{"--root", r, "--mac", "0011223344AA", "--from", "now", "--to", "-1h"}, 2, "--from must come before --to"},
        {{"--root", r, "--mac", "0011223344AA", "--resolution", "week"}, 2, "--resolution takes"},
        {{"--root", r, "--mac", "0011223344AA", "--csv", "--json"}, 2, "one or the other"},
        {{"--root", r, "--mac", "0011223344AA", "extra"}, 2, "unexpected argument"},
        {{"--root", r + "/nowhere", "--mac", "0011223344AA"}, 1, "no history at"},
    };
    for (const Case &c : cases) {
        const Output o = runCommand(c.arguments);
        EXPECT_EQ(o.status, c.status) << qPrintable(c.arguments.join(' '));
        EXPECT_TRUE(o.err.contains(c.says)) << qPrintable(c.arguments.join(' ')) << ": " << o.err.toStdString();
    }
    const Output help = runCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--resolution minute|hour|day")) << help.out.toStdString();
}

TEST_F(HistoryCommandTest, ATableForAPersonByDefault)
{
    const Output o = runCommand({"--root", root.path(), "--mac", "0011223344AA", "--port", "2"});
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.startsWith("time ")) << o.out.toStdString();
    // Four lines: the header and port 2's three minutes.
    EXPECT_EQ(o.out.count('\n'), 4);
    EXPECT_TRUE(o.out.contains("connected"));
}

// The program reads while another process writes the file and holds the root's lock:
// every read succeeds and sees whole minutes only (16 ports each), never half of one.
TEST_F(HistoryCommandTest, TheProgramReadsWhileAnotherProcessWritesAndHoldsTheLock)
{
    RootLock lock(root.path());
    // This process takes the root's lock first, so the program has to read without holding it.
    ASSERT_TRUE(lock.tryLock());
    const QString program = QStringLiteral(TEST_BINARY_DIR "/corvanel");
    ASSERT_TRUE(QFile::exists(program));

    // The writer: a child process of this test binary would need a main of its own,
    // so the writing happens here while the reading runs as the real program.
    HistoryStore store(root.file("Data/History.sqlite"), 256LL << 20);
    ASSERT_TRUE(store.open(Now));
    QDateTime minute = Now;
    int reads = 0;
    QProcess reader;
    int written = 0;
    // Each call commits one new minute of 16 port samples in a single batch, the unit a reader
    // must never see split.
    auto writeMinute = [&] {
        HistoryStore::Batch batch;
        for (int p = 1; p <= 16; ++p)
            batch.samples.append({"00112233440F", sample(minute.toSecsSinceEpoch(), p, 1000, 10)});
        ASSERT_TRUE(store.write(batch, minute.addSecs(60))) << qPrintable(store.error());
        minute = minute.addSecs(60);
        ++written;
    };
    while (reads < 6) {
        reader.start(program, {"history", "--root", root.path(), "--mac", "00112233440F", "--from", "2026-03-10T11:00",
                               "--to", "2026-03-11", "--resolution", "minute", "--csv"});
        ASSERT_TRUE(reader.waitForStarted());
        // Minutes keep coming while it reads.
        while (reader.state() != QProcess::NotRunning) {
            writeMinute();
            // Waiting at most 5 ms between writes keeps new minutes arriving for as long as the
            // reader runs.
            reader.waitForFinished(5);
        }
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        const QByteArray out = reader.readAllStandardOutput();
        // One line is the CSV header; the rest are sample rows.
        const qsizetype rows = out.count('\n') - 1;
        EXPECT_EQ(rows % 16, 0) << "whole minutes only: " << rows << " rows";
        // A read cannot show more minutes than had been committed by the time it ended.
        EXPECT_LE(rows, written * 16);
        ++reads;
    }
    EXPECT_GT(written, 6);
}
