/*
 * Tests how the engine starts from, and saves back to, the files in its root folder. Each test
 * first writes the Cfg files it needs and only then builds the engine with start(), because the
 * fixture's SetUp is left empty. The cases cover an empty root folder, reloading a saved device
 * list, tree and detail file, deleting temporary files left behind by an interrupted save, saving
 * on shutdown, and a server port that cannot be opened. A failed port is reported three ways: the
 * serverOpenFailed signal, a prompter message and a system-log line.
 */
#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

namespace {

// Builds one CRLF-ended device-list row of 30 comma-separated cells, each holding a single space
// unless it is filled here. An empty fail mark is also written as a space, so an empty mark gives
// the same cell as an unset one. For example, 30 cells joined give 29 commas.
QByteArray deviceListLine(const QString &group, const QString &sub, const QString &mac, const QString &name,
                          const QString &display, const QString &failMark)
{
    QStringList cells(30, " ");
    cells[0] = group;
    cells[1] = sub;
    cells[2] = mac;
    cells[14] = name;
    cells[19] = display;
    cells[21] = "0";
    cells[22] = failMark.isEmpty() ? " " : failMark;
    return cells.join(',').toUtf8() + "\r\n";
}

class Startup : public EngineTest {
protected:
    // Left empty so that no engine exists while a test is still writing the files the engine reads
    // on construction.
    void SetUp() override {} // each test lays out its own files first
    // Tests that pass false find the server open still pending afterwards, and drive it themselves
    // through StartTimerTimer.
    void start(bool open = true) { makeEngine(open); }
};

} // namespace

TEST_F(Startup, AnEmptyRootFolderGivesDefaultsAndTheDefaultTree)
{
    start(false);
    EXPECT_EQ(engine->settings().general.serverPort, 4000);
    EXPECT_EQ(engine->settings().general.aliveTime, 3);
    // The table always reports MaxRows rows, even when it holds no devices; emptiness shows only
    // as the first free row being 0.
    EXPECT_EQ(engine->deviceTable().rowCount(), DeviceTable::MaxRows);
    EXPECT_EQ(engine->deviceTable().firstFreeRow(), 0);
    ASSERT_EQ(engine->tree().root()->childCount(), 1);
    EXPECT_EQ(engine->tree().root()->child(0)->text(), "Default");
    ASSERT_EQ(engine->tree().root()->child(0)->childCount(), 1);
    EXPECT_EQ(engine->tree().root()->child(0)->child(0)->text(), "Default");
    EXPECT_FALSE(root.exists("Cfg/TreeList.txt")) << "the default tree is first written by a save";
    EXPECT_TRUE(engine->treeUpdateRunning());
    EXPECT_TRUE(engine->aliveCheckRunning());
    EXPECT_TRUE(engine->serverOpenPending());
    // Startup creates all four working folders, even under a root that had none of them.
    for (const char *folder : {"Cfg", "Log", "Data", "Wav"})
        EXPECT_TRUE(QDir(root.file(folder)).exists()) << folder;
    EXPECT_TRUE(systemLog().startsWith("[10:11:12]  \r\n[10:11:12]-------------- \r\n[10:11:12]Corvanel Start \r\n"
                                       "[10:11:12]-------------- \r\n"));
}

TEST_F(Startup, SavedFilesComeBackWithAliveResetPrunedTreeAndMarksKept)
{
    // A free port lets the server open for real, so the port log line and the status text can be
    // checked against its local port.
    root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\n");
    root.write("Cfg/DeviceList.txt",
               deviceListLine("Plant A", "Line 1", "0011223344AA", "Press", "Press 1", "EP")
                   + deviceListLine("Default", "Default", "0011223344BB", "Boiler", "Boiler<0011223344BB>", ""));
    // The Default group lists a device node that has no device-list row, and Plant A has an
    // "Empty" sub group with no devices, so that pruning is exercised on both kinds of node.
    root.write("Cfg/TreeList.txt", "Default\r\n\tDefault\r\n\t\tBoiler<0011223344BB>\r\n\t\tGone<0011223344CC>\r\n"
                                   "Plant A\r\n\tLine 1\r\n\t\tPress 1\r\n\tEmpty\r\n");
    // The second section spells the key in lower case; the rewritten file shows it in upper case,
    // with START_TIME left as it was.
    root.write("Cfg/DeviceDetail.ini", "[0011223344AA]\r\nALIVE=YES\r\n[0011223344BB]\r\nalive=yes\r\nSTART_TIME=x\r\n");
    start();
    EXPECT_EQ(root.read("Cfg/DeviceDetail.ini"), "[0011223344AA]\r\nALIVE=NO\r\n[0011223344BB]\r\nALIVE=NO\r\nSTART_TIME=x\r\n");
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "EP");
    EXPECT_EQ(cell(1, DeviceTable::Name), "Boiler");
    // The device node without a table row is gone, the empty sub group stays, the file is rewritten.
    EXPECT_EQ(root.read("Cfg/TreeList.txt"),
              "Default\r\n\tDefault\r\n\t\tBoiler<0011223344BB>\r\nPlant A\r\n\tLine 1\r\n\t\tPress 1\r\n\tEmpty\r\n");
    // Every device node starts failed until heard from.
    EXPECT_EQ(engine->tree().findDevice("Plant A", "Line 1", "Press 1")->imageIndex(), 5);
    EXPECT_EQ(engine->tree().findDevice("Default", "Default", "Boiler<0011223344BB>")->imageIndex(), 5);
    EXPECT_TRUE(systemLog().contains(QStringLiteral("UDP Server Port <%1> ").arg(engine->server().localPort())));
    EXPECT_EQ(engine->statusText(1), QStringLiteral("Port:%1").arg(engine->server().localPort()));
    EXPECT_EQ(engine->statusText(2), "Tree Update Start.");
}

TEST_F(Startup, TemporaryFilesLeftByAKilledMonitorAreDeletedAndLogged)
{
    // A monitor killed between writing and renaming left its temporary copies; the
    // files themselves are whole, and so is anything that only looks alike.
    root.write("Cfg/DeviceList.txt", deviceListLine("Default", "Default", "0011223344BB", "Boiler", "Boiler", ""));
    // The deleted names all follow one pattern: a config file's name, then two numeric parts, then
    // .tmp.
    root.write("Cfg/DeviceList.txt.4242.0.tmp", "cut,");
    root.write("Cfg/DeviceDetail.ini.4242.7.tmp", "[0011");
    root.write("Cfg/TreeList.txt.99.3.tmp", "Def");
    root.write("Cfg/Config.ini.1.0.tmp", "[Con");
    // These two are kept: one starts with a name that is not a config file, and the other has no
    // numeric parts after the config file's name.
    root.write("Cfg/notes.txt.4242.0.tmp", "an operator's own file");
    root.write("Cfg/DeviceList.txt.bak.tmp", "an operator's copy");
    start();
    for (const char *gone : {"Cfg/DeviceList.txt.4242.0.tmp", "Cfg/DeviceDetail.ini.4242.7.tmp", "Cfg/TreeList.txt.99.3.tmp",
                             "Cfg/Config.ini.1.0.tmp"}) {
        EXPECT_FALSE(root.exists(gone)) << gone;
        EXPECT_TRUE(systemLog().contains(QStringLiteral("Leftover temporary file deleted. <%1> ").arg(root.file(gone)))) << gone;
    }
    EXPECT_TRUE(root.exists("Cfg/notes.txt.4242.0.tmp"));
    EXPECT_TRUE(root.exists("Cfg/DeviceList.txt.bak.tmp"));
    // The real device list beside the temporary files still loads.
    EXPECT_EQ(cell(0, DeviceTable::Name), "Boiler");
}

TEST_F(Startup, ShutdownSavesTheTablesAndTreeAndLogsTheEnd)
{
    root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(freePort()) + "\r\n");
    start();
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    startAndReport("0011223344AA", "Boiler-3");
    // The tree update is run once by hand so that the newly reported device is in the tree when
    // shutdown saves it.
    engine->TreeTimerTimer();
    // The three window sizes end up in Config.ini as tree_width, form_width and form_height, in
    // that order.
    engine->shutdown(Engine::WindowSizes{210, 1100, 800});
    EXPECT_TRUE(root.read("Cfg/TreeList.txt").contains("\t\tBoiler-3<0011223344AA>\r\n"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").startsWith("Default,Default,0011223344AA,"));
    EXPECT_TRUE(root.read("Cfg/DeviceDetail.ini").contains("ALIVE=YES"));
    EXPECT_TRUE(root.read("Cfg/Config.ini").contains("tree_width=210\r\nform_width=1100\r\nform_height=800\r\n"));
    EXPECT_TRUE(systemLog().endsWith("]Corvanel End.  \r\n"));
    EXPECT_FALSE(engine->serverActive());
}

TEST_F(Startup, APortThatCannotBeOpenedIsLoggedWithItsReasonAndReported)
{
    // The holder stays bound for the whole loop, so the first case always meets a port that is
    // already in use.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    struct Case { QByteArray port; QString reason; };
    const Case cases[] = {
        {QByteArray::number(holder.localPort()), "Address already in use"},
        {"70000", "not a port number from 1 to 65535"},
        {"", "not a port number from 1 to 65535"},
        {"4x", "not a port number from 1 to 65535"},
    };
    for (const Case &c : cases) {
        root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + c.port + "\r\n");
        // Each pass builds a fresh engine that reads the Config.ini just rewritten for that case.
        start(false);
        QList<QStringList> failures;
        // The connection is made before StartTimerTimer, because that call is what emits the
        // failure.
        QObject::connect(engine.get(), &Engine::serverOpenFailed, [&](const QString &port, const QString &reason) {
            failures.append({port, reason});
        });
        prompter.clear();
        EXPECT_FALSE(engine->StartTimerTimer()) << c.port.constData();
        EXPECT_FALSE(engine->serverActive());
        EXPECT_EQ(failures, QList<QStringList>({{QString::fromUtf8(c.port), c.reason}})) << c.port.constData();
        EXPECT_EQ(prompter.messages(), QStringList{"Network check please."});
        EXPECT_TRUE(systemLog().contains(
            QStringLiteral("UDP Server open failed. Port <%1> <%2>").arg(QString::fromUtf8(c.port), c.reason)))
            << systemLog().toStdString();
        EXPECT_FALSE(engine->aliveCheckRunning());
        // Shutting down and resetting the engine clears the way for the next case's engine.
        engine->shutdown();
        engine.reset();
    }
}
