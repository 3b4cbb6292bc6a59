#include "common/IniFile.h"
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

// Operators pull the plug. The headless monitor hears 50 simulated devices and is
// killed with SIGKILL at random moments, again and again; after every kill each of
// its files is either absent or whole, and the monitor starts again on that root.
// The devices send their device info every 2 s, so a monitor that starts while they
// run learns their addresses. Every few rounds it is stopped cleanly instead, so the
// files written only at exit (the device list and the tree) exist and get loaded.
namespace {

constexpr int Devices = 50;
constexpr int Kills = 24;

// A file the monitor wrote whole ends its last line; an empty file is whole too.
::testing::AssertionResult endsWhole(const QByteArray &bytes, const char *name)
{
    if (bytes.isEmpty() || bytes.endsWith("\r\n"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " ends inside a line: ..." << bytes.right(80).toStdString();
}

::testing::AssertionResult deviceListWhole(const QString &path)
{
    const QByteArray bytes = e2e::readFile(path);
    if (!endsWhole(bytes, "DeviceList.txt"))
        return endsWhole(bytes, "DeviceList.txt");
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() != DeviceTable::MaxRows + 1)
        return ::testing::AssertionFailure() << "DeviceList.txt has " << lines.size() - 1 << " lines";
    for (int i = 0; i < DeviceTable::MaxRows; ++i)
        if (lines[i].count(',') != DeviceTable::ColumnCount - 1)
            return ::testing::AssertionFailure() << "DeviceList.txt line " << i + 1 << " has " << lines[i].count(',') + 1 << " cells";
    DeviceTable table;
    table.setRowCount(DeviceTable::MaxRows + 1);
    const DeviceListLoadResult result = DeviceListFile::load(path, table);
    if (!result.ok || result.linesDropped != 0 || result.overlongLines != 0)
        return ::testing::AssertionFailure() << "DeviceList.txt does not load whole";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult treeListWhole(const QString &path)
{
    const QByteArray bytes = e2e::readFile(path);
    if (!endsWhole(bytes, "TreeList.txt"))
        return endsWhole(bytes, "TreeList.txt");
    DeviceTreeModel tree;
    const TreeListReadResult result = TreeListFile::read(path, tree);
    if (!result.ok || !result.errors.isEmpty())
        return ::testing::AssertionFailure() << "TreeList.txt: " << result.errors.join("; ").toStdString();
    return ::testing::AssertionSuccess();
}

// Every line is a section header or a key=value line, and every section a device's MAC.
::testing::AssertionResult iniWhole(const QString &path, const char *name, bool macSections)
{
    const QByteArray bytes = e2e::readFile(path);
    if (!endsWhole(bytes, name))
        return endsWhole(bytes, name);
    static const QRegularExpression header(QStringLiteral("^\\[(.*)\\]$"));
    static const QRegularExpression mac(QStringLiteral("^[0-9A-F]{12}$"));
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch() ? (macSections && !mac.match(m.captured(1)).hasMatch()) : !line.contains(QLatin1Char('=')))
            return ::testing::AssertionFailure() << name << " has a broken line: " << line.toStdString();
    }
    IniFile ini(path);
    if (!ini.load())
        return ::testing::AssertionFailure() << name << " cannot be read";
    return ::testing::AssertionSuccess();
}

// The seed of the kill moments: KILL_TEST_SEED replays a failed run, else a fresh one.
quint32 killSeed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("KILL_TEST_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

} // namespace

class KillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same port across every restart, as an operator's Config.ini keeps it; a port
        // taken by another program meanwhile fails startMonitor() with the monitor's reason.
        port = e2e::candidateMonitorPort();
        root.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n")
                                         .arg(port)
                                         .toUtf8());
        sim.setProgram(e2e::program("calderbeam-sim"));
        sim.setArguments({"--devices", QString::number(Devices), "--monitor", QStringLiteral("127.0.0.1:%1").arg(port),
                          "--report-interval", "500", "--info-interval", "2", "--tool-port", "0"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
    }

    void TearDown() override
    {
        e2e::terminate(monitor);
        if (sim.state() != QProcess::NotRunning) {
            sim.write("quit\n");
            if (!sim.waitForFinished(3000))
                e2e::terminate(sim);
        }
    }

    // Starts the monitor on the root and waits until it has loaded its files.
    ::testing::AssertionResult startMonitor()
    {
        monitor.setProgram(e2e::program("corvanel"));
        monitor.setArguments({"--headless", "--root", root.path()});
        monitor.setProcessChannelMode(QProcess::SeparateChannels);
        monitor.start();
        if (!monitor.waitForStarted())
            return ::testing::AssertionFailure() << "the monitor did not start";
        QByteArray err;
        const bool up = e2e::waitFor([&] {
            err += monitor.readAllStandardError();
            return err.contains("corvanel: headless, root") || monitor.state() == QProcess::NotRunning;
        });
        if (!up || !err.contains("corvanel: headless, root"))
            return ::testing::AssertionFailure() << "the monitor did not start again on the root: " << err.toStdString();
        return ::testing::AssertionSuccess();
    }

    void checkFiles(int round)
    {
        SCOPED_TRACE("after round " + std::to_string(round));
        const QString cfg = root.path() + "/Cfg/";
        EXPECT_TRUE(iniWhole(cfg + "Config.ini", "Config.ini", false));
        IniFile config(cfg + "Config.ini");
        ASSERT_TRUE(config.load());
        EXPECT_EQ(config.readInt("Config", "server_port", -1), port);
        if (QFile::exists(cfg + "DeviceDetail.ini")) {
            EXPECT_TRUE(iniWhole(cfg + "DeviceDetail.ini", "DeviceDetail.ini", true));
            // A device once written stays in the file: a kill never loses one.
            IniFile detail(cfg + "DeviceDetail.ini");
            ASSERT_TRUE(detail.load());
            EXPECT_GE(detail.sections().size(), detailDevices);
            detailDevices = qMax(detailDevices, detail.sections().size());
        } else {
            EXPECT_EQ(detailDevices, 0) << "DeviceDetail.ini vanished";
        }
        if (QFile::exists(cfg + "DeviceList.txt")) {
            EXPECT_TRUE(deviceListWhole(cfg + "DeviceList.txt"));
            const qsizetype listed = e2e::readFile(cfg + "DeviceList.txt").count("Default,Default,");
            EXPECT_GE(listed, listedDevices);
            listedDevices = qMax(listedDevices, listed);
        } else {
            EXPECT_EQ(listedDevices, 0) << "DeviceList.txt vanished";
        }
        if (QFile::exists(cfg + "TreeList.txt")) {
            EXPECT_TRUE(treeListWhole(cfg + "TreeList.txt"));
        }
    }

    TempDir root;
    quint16 port = 0;
    // The most devices each file held after a round.
    qsizetype detailDevices = 0;
    qsizetype listedDevices = 0;
    QProcess monitor;
    QProcess sim;
};

TEST_F(KillTest, FilesStayWholeAndTheMonitorStartsAgainAfterEveryKill)
{
    const quint32 seed = killSeed();
    std::cout << "[ seed     ] kill moments from seed " << seed << " (replay: KILL_TEST_SEED=" << seed << ")"
              << std::endl;
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("KILL_TEST_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    int kills = 0;
    for (int round = 1; kills < Kills; ++round) {
        ASSERT_TRUE(startMonitor()) << "round " << round;
        // Within the first two seconds: loading, opening the port, the devices' first
        // reports and device-info answers, and the once-a-second detail file writes.
        // The kill must land at a moment nobody chose, so this is a wait for a random time
        // and not for a condition; the seed above replays the same moments.
        QTest::qWait(int(random.bounded(2000)));
        if (round % 6 == 0) {
            ASSERT_TRUE(e2e::terminate(monitor));
            EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        } else {
            ::kill(pid_t(monitor.processId()), SIGKILL);
            ASSERT_TRUE(monitor.waitForFinished(5000));
            ++kills;
        }
        checkFiles(round);
        if (HasFatalFailure())
            return;
    }

    // After all that the monitor still does its work on that root: every device is up.
    ASSERT_TRUE(startMonitor());
    EXPECT_TRUE(e2e::waitFor(
        [&] { return e2e::readFile(root.path() + "/Cfg/DeviceDetail.ini").count("ALIVE=YES") == Devices; }, 20000))
        << e2e::readFile(root.path() + "/Cfg/DeviceDetail.ini").count("ALIVE=YES") << " devices up";
    ASSERT_TRUE(e2e::terminate(monitor));
    checkFiles(0);
    EXPECT_TRUE(QFile::exists(root.path() + "/Cfg/DeviceList.txt"));
    EXPECT_TRUE(QFile::exists(root.path() + "/Cfg/TreeList.txt"));
    // Temporary copies a kill left behind were cleared by the last start.
    EXPECT_EQ(QDir(root.path() + "/Cfg").entryList({"*.tmp"}, QDir::Files), QStringList());
}
