// Device reports as the device tree and its file show them.
#include "tests/monitor_core/FakeLinks.h"
#include "tests/monitor_organisation/MonitorFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/DeviceTreeModel.h"

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
} // namespace

using DispatcherTree = MonitorTest;

// A device's texts reach three files: its port names the detail file, its information
// the device list and its name the tree list. None of them may gain a line, a section
// or a key from what the device sent, now or after a restart.
TEST_F(DispatcherTree, ADevicesTextsCannotForgeLinesSectionsOrKeysInTheFiles)
{
    const QByteArray forged = QByteArray("\r\n[0011223344BB]\r\nSTART_TIME=1999/01/01 00:00:00\r\nPORT_COUNT_TX_01=4294967295\r\nloose")
        + QByteArray(1, '\0') + "line";
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));
    receive(deviceFrame(macBytes(MacA), 0x10, 0,
                        "Ports=4,Model=CB" + forged + ",IP=127.0.0.1,Name=Boiler" + forged + ",Line=RS" + forged));
    FakeStatistics statistics;
    statistics.macText = MacA;
    statistics.waiting = true;
    engine->openStatisticsSlot(&statistics);
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=1,Name=Press" + forged + ",Socket_No=4001" + forged + ",Protocol=TCP"));
    EXPECT_EQ(statistics.portsArrived, QList<int>{1});
    engine->releaseAllWindowSlots();
    EXPECT_TRUE(systemLog().contains("CMD<11> port configuration with control characters. Mac<0011223344AA>, "
                                     "data<No=1,Name=Press\\r\\n[0011223344BB]\\r\\nSTART_TIME=1999/01/01 00:00:00"))
        << systemLog().toStdString();
    const QString startTime = detail(MacA, "START_TIME");
    restart();

    // The detail file: one section, its own keys, the port values on one line each.
    EXPECT_EQ(engine->detail().sectionCount(), 1);
    EXPECT_FALSE(engine->detail().hasSection(MacB));
    EXPECT_EQ(detail(MacA, "START_TIME"), startTime);
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_01"), "");
    EXPECT_EQ(detail(MacA, "PORT_01_NAME").toStdString(),
              "Press\\r\\n[0011223344BB]\\r\\nSTART_TIME=1999/01/01 00:00:00\\r\\nPORT_COUNT_TX_01=4294967295\\r\\nloose\\x00line");
    EXPECT_TRUE(detail(MacA, "PORT_01_SOCKET_NO").startsWith("4001\\r\\n["));
    const QString detailText = QString::fromUtf8(root.read("Cfg/DeviceDetail.ini"));
    EXPECT_FALSE(detailText.contains(QChar(0)));
    for (const QString &line : detailText.split("\r\n", Qt::SkipEmptyParts))
        EXPECT_TRUE(line == "[0011223344AA]" || line.contains('=')) << line.toStdString();

    // The device list: 200 lines of 30 cells, the device in one row.
    const QStringList rows = QString::fromUtf8(root.read("Cfg/DeviceList.txt")).split("\r\n");
    ASSERT_EQ(rows.size(), DeviceTable::MaxRows + 1);
    for (const QString &row : rows.mid(0, DeviceTable::MaxRows))
        EXPECT_EQ(row.count(','), DeviceTable::ColumnCount - 1);
    EXPECT_EQ(engine->deviceTable().findRowByMac(MacA), 0);
    EXPECT_EQ(engine->deviceTable().findRowByMac(MacB), -1);
    EXPECT_TRUE(cell(0, DeviceTable::Name).startsWith("Boiler  [0011223344BB]"));

    // The tree list: the group, the sub group and one device.
    engine->TreeTimerTimer();
    ASSERT_TRUE(engine->saveTree());
    const QStringList tree = QString::fromUtf8(root.read("Cfg/TreeList.txt")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(tree.size(), 3) << tree.join('|').toStdString();
    EXPECT_TRUE(tree[2].startsWith("\t\tBoiler  [0011223344BB]"));
    EXPECT_TRUE(tree[2].endsWith("<0011223344AA>"));
}

// A name that turns the text after it around (U+202E) would show its label, and the
// MAC text in it, backwards in the tree and every caption, and pass raw into the logs.
TEST_F(DispatcherTree, DirectionMarksInANameAreWrittenOutInTheLabelAndEscapedInTheLogs)
{
    startAndReport(MacA, "Boiler\xE2\x80\xAEgpj.exe\xE2\x80\x8F");
    EXPECT_EQ(cell(0, DeviceTable::Name), QString::fromUtf8("Boiler\xE2\x80\xAEgpj.exe\xE2\x80\x8F"))
        << "the name is kept as the device sent it";
    EXPECT_EQ(cell(0, DeviceTable::DisplayName).toStdString(), "Boiler<U+202E>gpj.exe<U+200F><0011223344AA>");
    engine->TreeTimerTimer();
    EXPECT_TRUE(tree().findDevice("Default", "Default", "Boiler<U+202E>gpj.exe<U+200F><0011223344AA>"));
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("Name=Boiler\\u202Egpj.exe\\u200F")) << log.toStdString();
    EXPECT_FALSE(log.contains(QChar(0x202E)));
    EXPECT_FALSE(log.contains(QChar(0x200F)));
    EXPECT_FALSE(eventLog().contains(QChar(0x202E)));
}
