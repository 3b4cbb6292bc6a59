// The start-up and shutdown sequences with the device tree and its file.
#include "tests/monitor_organisation/MonitorFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

using StartupTree = FilesFirst<MonitorTest>;

// Without any saved files, the settings take their defaults, the device table has every row with
// row 0 free, and the tree is one Default group holding one Default sub group.
TEST_F(StartupTree, AnEmptyRootFolderGivesDefaultsAndTheDefaultTree)
{
    start(false);
    EXPECT_EQ(engine->settings().general.serverPort, 4000);
    EXPECT_EQ(engine->settings().general.aliveTime, 3);
    EXPECT_EQ(engine->deviceTable().rowCount(), DeviceTable::MaxRows);
    EXPECT_EQ(engine->deviceTable().firstFreeRow(), 0);
    ASSERT_EQ(tree().root()->childCount(), 1);
    EXPECT_EQ(tree().root()->child(0)->text(), "Default");
    ASSERT_EQ(tree().root()->child(0)->childCount(), 1);
    EXPECT_EQ(tree().root()->child(0)->child(0)->text(), "Default");
    EXPECT_FALSE(root.exists("Cfg/TreeList.txt")) << "the default tree is first written by a save";
    // Right after start-up the tree update and the alive check are running, while the server open
    // is still pending rather than done.
    EXPECT_TRUE(engine->treeUpdateRunning());
    EXPECT_TRUE(engine->aliveCheckRunning());
    EXPECT_TRUE(engine->serverOpenPending());
    // Start-up creates each of the four working folders even when the root folder was empty.
    for (const char *folder : {"Cfg", "Log", "Data", "Wav"})
        EXPECT_TRUE(QDir(root.file(folder)).exists()) << folder;
    // The system log starts with a blank line, then a banner between two dashed lines; every line
    // carries a time stamp and ends in a space and CR LF.
    EXPECT_TRUE(systemLog().startsWith("[10:11:12]  \r\n[10:11:12]-------------- \r\n[10:11:12]Corvanel Start \r\n"
                                       "[10:11:12]-------------- \r\n"));
}

TEST_F(StartupTree, SavedFilesComeBackWithAliveResetPrunedTreeAndMarksKept)
{
    // The saved tree holds Gone<0011223344CC>, which has no table row. The detail file marks both
    // devices alive, with keys in differing case.
    root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\n");
    root.write("Cfg/DeviceList.txt",
               deviceListLine("Plant A", "Line 1", "0011223344AA", "Press", "Press 1", "EP")
                   + deviceListLine("Default", "Default", "0011223344BB", "Boiler", "Boiler<0011223344BB>", ""));
    root.write("Cfg/TreeList.txt", "Default\r\n\tDefault\r\n\t\tBoiler<0011223344BB>\r\n\t\tGone<0011223344CC>\r\n"
                                   "Plant A\r\n\tLine 1\r\n\t\tPress 1\r\n\tEmpty\r\n");
    root.write("Cfg/DeviceDetail.ini", "[0011223344AA]\r\nALIVE=YES\r\n[0011223344BB]\r\nalive=yes\r\nSTART_TIME=x\r\n");
    start();
    // Both ALIVE keys are rewritten as upper-case NO, whatever case they were saved in, while
    // START_TIME keeps its value and place.
    EXPECT_EQ(root.read("Cfg/DeviceDetail.ini"), "[0011223344AA]\r\nALIVE=NO\r\n[0011223344BB]\r\nALIVE=NO\r\nSTART_TIME=x\r\n");
    // The fail mark EP, the last field of the first device-list line, survives the reload in row
    // 0.
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "EP");
    // The name column holds the bare name, not the Boiler<MAC> label.
    EXPECT_EQ(cell(1, DeviceTable::Name), "Boiler");
    // The device node without a table row is gone, the empty sub group stays, the file is rewritten.
    EXPECT_EQ(root.read("Cfg/TreeList.txt"),
              "Default\r\n\tDefault\r\n\t\tBoiler<0011223344BB>\r\nPlant A\r\n\tLine 1\r\n\t\tPress 1\r\n\tEmpty\r\n");
    // Every device node starts failed until heard from.
    EXPECT_EQ(tree().findDevice("Plant A", "Line 1", "Press 1")->imageIndex(), 5);
    EXPECT_EQ(tree().findDevice("Default", "Default", "Boiler<0011223344BB>")->imageIndex(), 5);
    // The log and the status bar both report the port the server actually bound; status slot 2
    // shows that the tree update has started.
    EXPECT_TRUE(systemLog().contains(QStringLiteral("UDP Server Port <%1> ").arg(engine->server().localPort())));
    EXPECT_EQ(engine->statusText(1), QStringLiteral("Port:%1").arg(engine->server().localPort()));
    EXPECT_EQ(engine->statusText(2), "Tree Update Start.");
}

TEST_F(StartupTree, ShutdownSavesTheTablesAndTreeAndLogsTheEnd)
{
    root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\n");
    start();
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    // The bound socket reports as device 0011223344AA named Boiler-3, which lands in
    // Default/Default.
    startAndReport("0011223344AA", "Boiler-3");
    // One tree timer tick puts the newly heard device into the tree before shutdown saves it.
    engine->TreeTimerTimer();
    // The three sizes are saved in Config.ini in order, as tree_width, form_width and form_height.
    engine->shutdown(Engine::WindowSizes{210, 1100, 800});
    EXPECT_TRUE(root.read("Cfg/TreeList.txt").contains("\t\tBoiler-3<0011223344AA>\r\n"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").startsWith("Default,Default,0011223344AA,"));
    EXPECT_TRUE(root.read("Cfg/DeviceDetail.ini").contains("ALIVE=YES"));
    EXPECT_TRUE(root.read("Cfg/Config.ini").contains("tree_width=210\r\nform_width=1100\r\nform_height=800\r\n"));
    EXPECT_TRUE(systemLog().endsWith("]Corvanel End.  \r\n"));
    // Shutdown also leaves the server closed.
    EXPECT_FALSE(engine->serverActive());
}
