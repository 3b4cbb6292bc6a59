#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_core/FakeLinks.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QTest>

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
} // namespace

using Dispatcher = EngineTest;

TEST_F(Dispatcher, StartPacketFromAnUnknownDeviceIsAnsweredLoggedAndCreatesNoRow)
{
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));
    const QList<QByteArray> replies = deviceReceived(1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], QByteArray::fromHex("02100003"));
    EXPECT_EQ(detail(MacA, "START_TIME"), "2007/05/09 10:11:12");
    EXPECT_EQ(engine->deviceTable().findRowByMac(MacA), -1);
    const QString log = systemLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[10:11:12]Start Packet received CMD<FF> Mac<0011223344AA> <IP:127.0.0.1>,<Port%1> \r\n")
                                 .arg(device.localPort())));
    EXPECT_TRUE(log.contains("[10:11:12]Send Cmd <10> Start Ok. \r\n"));
    EXPECT_TRUE(eventLog().contains("[20070509-101112][Default name<0011223344AA>] System ready\r\n"));
}

TEST_F(Dispatcher, AStartReplyThatCannotBeSentIsNotReportedAsSentAndAbandonsTheDatagram)
{
    startAndReport(MacA, "Boiler-3");
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "2");
    const quint64 droppedBefore = engine->counters().dropped;
    // A source the reply cannot go back to.
    engine->handleDatagram(deviceFrame(macBytes(MacA), 0xFF, 0, {}), "no-such-address", 4001);
    EXPECT_EQ(engine->counters().dropped, droppedBefore + 1);
    EXPECT_EQ(detail(MacA, "START_TIME"), "2007/05/09 10:11:12"); // the steps before the reply still ran
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "0");
    const QString log = systemLog();
    EXPECT_EQ(log.count("Send Cmd <10> Start Ok. "), 1) << "only the first, sent start reply";
    EXPECT_TRUE(log.contains("Start reply send fail. IP<no-such-address>,Port<4001>"));
    EXPECT_EQ(eventLog().count("] System ready\r\n"), 1);
}

TEST_F(Dispatcher, DeviceInfoFromANewDeviceTakesTheFirstFreeRowAndStoresItsAddress)
{
    startAndReport(MacA, "Boiler-3");
    ASSERT_EQ(engine->deviceTable().findRowByMac(MacA), 0);
    EXPECT_EQ(cell(0, DeviceTable::Group), "Default");
    EXPECT_EQ(cell(0, DeviceTable::SubGroup), "Default");
    EXPECT_EQ(cell(0, DeviceTable::Ports), "4");
    EXPECT_EQ(cell(0, DeviceTable::Model), "CB-4");
    EXPECT_EQ(cell(0, DeviceTable::DNS), "127.0.0.53");
    EXPECT_EQ(cell(0, DeviceTable::DDNS), "off");
    EXPECT_EQ(cell(0, DeviceTable::Name), "Boiler-3");
    EXPECT_EQ(cell(0, DeviceTable::SSH_Server), "off");
    EXPECT_EQ(cell(0, DeviceTable::DisplayName), "Boiler-3<0011223344AA>");
    const int index = engine->sockets().find(MacA);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(engine->sockets().at(0).PeerIp, "127.0.0.1");
    EXPECT_EQ(engine->sockets().at(0).PeerPort, device.localPort());
    EXPECT_EQ(engine->sockets().at(0).UpPending, 0); // announced up by the bookkeeping
    EXPECT_EQ(detail(MacA, "ALIVE"), "YES");
    EXPECT_TRUE(engine->deviceListSavePending());
    engine->DeviceListTimerTimer();
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").startsWith("Default,Default,0011223344AA,4,CB-4,"));
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("Mac<0011223344AA>,newG<Default>, newS<Default> "));
    EXPECT_TRUE(log.contains(QStringLiteral("new insert socket info Mac<0011223344AA>,index<0>,IP<127.0.0.1>,Port<%1> ").arg(device.localPort())));
    EXPECT_TRUE(log.contains(QStringLiteral("Saved Socket Info Mac<0011223344AA>, Index<0>,find<-1>, IP<127.0.0.1>,Port<%1> ").arg(device.localPort())));
    // The tree has no node for it yet: no sound.
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(Dispatcher, DeviceNameIsDecodedFromUtf8EvenWhenCutInsideACharacter)
{
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F")));
    EXPECT_EQ(cell(0, DeviceTable::Name), QString::fromUtf8("보일"));
    receive(deviceFrame(macBytes(MacB), 0x10, 0, deviceInfoText("Line\r\nBreak")));
    EXPECT_EQ(cell(1, DeviceTable::Name), "Line  Break");
}

TEST_F(Dispatcher, KeysAreFoundAtTheStartOfAnItemNotInsideAnotherKey)
{
    receive(deviceFrame(macBytes(MacA), 0x10, 0, "DDNS=dd.example,DNS=127.0.0.53,Name=X,Ports=2"));
    EXPECT_EQ(cell(0, DeviceTable::DNS), "127.0.0.53");
    EXPECT_EQ(cell(0, DeviceTable::DDNS), "dd.example");
}

TEST_F(Dispatcher, AKnownDeviceKeepsItsGroupAndLabelOutsideDefault)
{
    startAndReport(MacA, "Boiler-3");
    engine->setDeviceGroup(0, "Plant A");
    engine->setDeviceSubGroup(0, "Line 1");
    engine->setDeviceLabel(0, "Press 1");
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Renamed")));
    EXPECT_EQ(cell(0, DeviceTable::Group), "Plant A");
    EXPECT_EQ(cell(0, DeviceTable::Name), "Renamed");
    EXPECT_EQ(cell(0, DeviceTable::DisplayName), "Press 1");
}

TEST_F(Dispatcher, DeviceInfoWhileTheConfigurationWindowCollectsGoesToTheWindowOnly)
{
    FakeConfiguration configuration;
    configuration.macText = MacA;
    configuration.waiting = true;
    engine->setConfigurationWindow(&configuration);
    receive(deviceFrame(macBytes(MacA), 0x10, 0, "Name=Boiler,IP=127.0.0.9"));
    EXPECT_EQ(cell(0, DeviceTable::IP), "127.0.0.9");
    EXPECT_EQ(engine->sockets().find(MacA), -1);
    EXPECT_FALSE(engine->deviceListSavePending());
    EXPECT_FALSE(root.exists("Cfg/DeviceList.txt"));
    EXPECT_EQ(configuration.deviceTexts, QByteArrayList{"Name=Boiler;IP=127.0.0.9"});
    EXPECT_TRUE(systemLog().contains(QString::fromUtf8("configuration req 상태임..")));
    engine->setConfigurationWindow(nullptr);
}

TEST_F(Dispatcher, TheConfigurationWindowGetsTheDeviceInfoBytesAsSent)
{
    // A name cut inside a character: the payload as a whole is no UTF-8, and only
    // the window, item by item, can decode it.
    FakeConfiguration configuration;
    configuration.macText = MacA;
    configuration.waiting = true;
    engine->setConfigurationWindow(&configuration);
    receive(deviceFrame(macBytes(MacA), 0x10, 0, "Ports=4,Name=\xED\x95\x9C\xED\x95,IP=127.0.0.9"));
    EXPECT_EQ(configuration.deviceTexts, QByteArrayList{"Ports=4;Name=\xED\x95\x9C\xED\x95;IP=127.0.0.9"});
    engine->setConfigurationWindow(nullptr);
}

TEST_F(Dispatcher, DeviceInfoFromAnotherDeviceIsHandledAsUsualWhileTheConfigurationWindowWaits)
{
    FakeConfiguration configuration;
    configuration.macText = MacA;
    configuration.waiting = true;
    engine->setConfigurationWindow(&configuration);
    receive(deviceFrame(macBytes(MacB), 0x10, 0, "Name=Other,IP=127.0.0.8"));
    EXPECT_GE(engine->sockets().find(MacB), 0);
    EXPECT_TRUE(engine->deviceListSavePending());
    EXPECT_TRUE(configuration.deviceTexts.isEmpty());
    EXPECT_FALSE(systemLog().contains(QString::fromUtf8("configuration req 상태임..")));
    engine->setConfigurationWindow(nullptr);
}

TEST_F(Dispatcher, PortStatusStoresEachPortAndWritesOneEventLinePerPort)
{
    startAndReport(MacA, "Boiler-3");
    QByteArray states(16, '\0');
    states[0] = 0x02;
    states[1] = 0x01;
    states[3] = 0x07; // unknown: keeps the previous port's message
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    EXPECT_EQ(detail(MacA, "PORT_LED_01"), "02");
    EXPECT_EQ(detail(MacA, "PORT_LED_02"), "01");
    EXPECT_EQ(detail(MacA, "PORT_LED_03"), "00");
    EXPECT_EQ(detail(MacA, "PORT_LED_16"), "00");
    const QString events = eventLog();
    EXPECT_TRUE(events.contains("[Boiler-3<0011223344AA>]port 01  Connect Successfully\r\n"));
    EXPECT_TRUE(events.contains("[Boiler-3<0011223344AA>]port 02  Connect Closed\r\n"));
    EXPECT_TRUE(events.contains("[Boiler-3<0011223344AA>]port 03  not used\r\n"));
    EXPECT_TRUE(events.contains("[Boiler-3<0011223344AA>]port 04  not used\r\n"));
    EXPECT_EQ(events.count("]port "), 16);
    EXPECT_TRUE(systemLog().contains("Mac<0011223344AA> Ports Detail info saved ok. <00000000000000000000000000000000> "));
}

TEST_F(Dispatcher, PortStatusOfADeviceWithoutSocketRecordIsStoredButNotLogged)
{
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {})); // started, not yet reported
    receive(deviceFrame(macBytes(MacA), 0x30, 0, QByteArray(8, '\x02')));
    EXPECT_EQ(detail(MacA, "PORT_LED_08"), "02");
    EXPECT_EQ(detail(MacA, "PORT_LED_09"), "");
    EXPECT_FALSE(eventLog().contains("]port "));
}

TEST_F(Dispatcher, CountersAreStoredAsUnsignedDecimalAndClearedPerPortOrAll)
{
    startAndReport(MacA, "Boiler-3");
    QByteArray counters;
    for (quint32 v : {10000u, 20u, 0u, 1u, 4294967295u})
        for (int b = 0; b < 4; ++b)
            counters.append(char((v >> (8 * b)) & 0xFF));
    receive(deviceFrame(macBytes(MacA), 0x72, 0x0C, counters));
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_12"), "10000");
    EXPECT_EQ(detail(MacA, "PORT_COUNT_RX_12"), "20");
    EXPECT_EQ(detail(MacA, "PORT_COUNT_OE_12"), "4294967295");
    receive(deviceFrame(macBytes(MacA), 0x72, 0x01, counters));

    receive(deviceFrame(macBytes(MacA), 0x40, 0x0C, {}));
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_12"), "");
    EXPECT_TRUE(engine->detail().read(MacA, "PORT_COUNT_RS_12").isEmpty());
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_01"), "10000");
    EXPECT_TRUE(systemLog().contains("CMD<40>received. <12> Ports clear ok. "));

    receive(deviceFrame(macBytes(MacA), 0x40, 0x00, {}));
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_01"), "");
    EXPECT_TRUE(systemLog().contains("CMD<40>Received. All Ports clear ok. "));
}

TEST_F(Dispatcher, MalformedDatagramsAreDroppedAndCounted)
{
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));                           // a device that started
    receive(QByteArray::fromHex("0200112233"));                                   // shorter than a header
    receive(deviceFrame(macBytes(MacA), 0x72, 0x01, QByteArray(12, '\x01')));    // counters cut short
    receive(deviceFrame(macBytes(MacA), 0x72, 0x11, QByteArray(20, '\x01')));    // port 17
    receive(deviceFrame(macBytes(MacA), 0x40, 0x20, {}));                        // port 32
    EXPECT_EQ(engine->counters().received, 5u);
    EXPECT_EQ(engine->counters().dropped, 4u);
    EXPECT_EQ(engine->counters().handled, 1u);
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_01"), "");
    EXPECT_EQ(detail(MacA, "PORT_COUNT_TX_11"), "");

    // A length field larger than the datagram gives a shorter payload, handled.
    QByteArray longer = deviceFrame(macBytes(MacA), 0x30, 0, QByteArray(2, '\x02'));
    longer[9] = char(0x40);
    receive(longer);
    EXPECT_EQ(engine->counters().handled, 2u);
    EXPECT_EQ(detail(MacA, "PORT_LED_01"), "02");
}

TEST_F(Dispatcher, PortConfigurationGoesToTheWaitingStatisticsWindowEvenAfterAGapInTheSlots)
{
    startAndReport(MacA, "Boiler-3");
    FakeStatistics other;
    other.macText = MacB;
    FakeStatistics statistics;
    statistics.macText = MacA;
    statistics.waiting = true;
    engine->openStatisticsSlot(&other);
    engine->openStatisticsSlot(&statistics);
    engine->closeStatisticsSlot(&other); // slot 0 is now empty
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No= 3,Name=Press,Socket_No=4001,Protocol=TCP Server"));
    EXPECT_EQ(statistics.portsArrived, QList<int>{3});
    EXPECT_EQ(detail(MacA, "PORT_03_NAME"), "Press");
    EXPECT_EQ(detail(MacA, "PORT_03_SOCKET_NO"), "4001");
    EXPECT_EQ(detail(MacA, "PORT_03_PROTOCOL"), "TCP Server");
    EXPECT_EQ(cell(0, DeviceTable::PortConfig), "No= 3;Name=Press;Socket_No=4001;Protocol=TCP Server");
    engine->releaseAllWindowSlots();
}

TEST_F(Dispatcher, PortConfigurationForTheConfigurationWindowMustBeThePortItAskedFor)
{
    startAndReport(MacA, "Boiler-3");
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=2,Name=A"));
    EXPECT_TRUE(systemLog().contains("configuration window not found. "));

    FakeConfiguration configuration;
    configuration.macText = MacA;
    configuration.waiting = true;
    configuration.port = 2;
    engine->setConfigurationWindow(&configuration);
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=5,Name=B"));
    EXPECT_TRUE(configuration.portTexts.isEmpty());
    EXPECT_TRUE(systemLog().contains(QString::fromUtf8("configuration 요청한 Port가 아님")));
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=2,Name=A"));
    EXPECT_EQ(configuration.portTexts, QStringList{"No=2;Name=A"});
    EXPECT_EQ(detail(MacA, "PORT_02_NAME"), ""); // only a statistics window's answer is filed
    // Another device's answer for the same port is not the one asked for.
    configuration.macText = MacB;
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=2,Name=C"));
    EXPECT_EQ(configuration.portTexts.size(), 1);
    engine->setConfigurationWindow(nullptr);
}

TEST_F(Dispatcher, ScopeDataReachesOnlyARunningScopeWindowWithoutItsFirstFourBytes)
{
    startAndReport(MacA, "Boiler-3");
    FakeScope scope;
    engine->registerScope(0, &scope);
    receive(deviceFrame(macBytes(MacA), 0x70, 1, QByteArray::fromHex("AABBCCDD4142")));
    receive(deviceFrame(macBytes(MacA), 0x71, 1, QByteArray::fromHex("000000000D0A")));
    scope.isRunning = false;
    receive(deviceFrame(macBytes(MacA), 0x70, 1, QByteArray::fromHex("0000000043")));
    ASSERT_EQ(scope.data.size(), 2);
    EXPECT_EQ(scope.data[0], qMakePair(QString("4142"), false));
    EXPECT_EQ(scope.data[1], qMakePair(QString("0D0A"), true));
    engine->unregisterScope(0, &scope);
    // A device without socket record: dropped quietly.
    receive(deviceFrame(macBytes(MacB), 0x70, 1, QByteArray::fromHex("0000000043")));
}

TEST_F(Dispatcher, AnyDatagramResetsTheMissCountOfADeviceWithSocketRecord)
{
    startAndReport(MacA, "Boiler-3");
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "2");
    receive(deviceFrame(macBytes(MacA), 0x5A, 0, {})); // not a known command
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "0");
    EXPECT_EQ(engine->counters().handled, 3u);
}

TEST_F(Dispatcher, ANewDeviceWhenEveryRowIsTakenIsLoggedAndOverwritesNothing)
{
    for (int i = 0; i < DeviceTable::MaxRows; ++i) {
        const QByteArray mac = QByteArray::fromHex(QByteArray::number(0x001122000000LL + i, 16).rightJustified(12, '0'));
        receive(deviceFrame(mac, 0x10, 0, "Name=D" + QByteArray::number(i)));
    }
    EXPECT_EQ(engine->deviceTable().firstFreeRow(), -1);
    receive(deviceFrame(macBytes("AABBCCDDEEFF"), 0x10, 0, "Name=Late"));
    EXPECT_EQ(engine->deviceTable().findRowByMac("AABBCCDDEEFF"), -1);
    EXPECT_EQ(cell(199, DeviceTable::Name), "D199");
    EXPECT_TRUE(systemLog().contains("Device table full. Mac<AABBCCDDEEFF> not stored."));
}

TEST_F(Dispatcher, TextsInUtf8ReachTheFilesAndLogsReadable)
{
    startAndReport(MacA, "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC"); // 보일러
    EXPECT_EQ(cell(0, DeviceTable::Name), QString::fromUtf8("보일러"));
    EXPECT_TRUE(systemLog().contains(QString::fromUtf8("Name=보일러")));
    FakeStatistics statistics;
    statistics.macText = MacA;
    statistics.waiting = true;
    engine->openStatisticsSlot(&statistics);
    receive(deviceFrame(macBytes(MacA), 0x11, 0, "No=1,Name=\xEC\xB0\xBD\xEA\xB3\xA0,Socket_No=4001")); // 창고
    EXPECT_EQ(detail(MacA, "PORT_01_NAME"), QString::fromUtf8("창고"));
    EXPECT_EQ(cell(0, DeviceTable::PortConfig), QString::fromUtf8("No=1;Name=창고;Socket_No=4001"));
    engine->releaseAllWindowSlots();
}

TEST_F(Dispatcher, ADeviceWhoseNameHoldsAnotherMacTextNeverTakesThatDevicesRow)
{
    startAndReport(MacB, "spare for 0011223344AA");
    receive(deviceFrame(macBytes(MacB), 0x11, 0, "No=1,Name=0011223344AA"));
    startAndReport(MacA, "Boiler-3");
    EXPECT_EQ(cell(0, DeviceTable::Mac), MacB);
    EXPECT_EQ(cell(0, DeviceTable::Name), "spare for 0011223344AA");
    EXPECT_EQ(cell(1, DeviceTable::Mac), MacA);
    EXPECT_EQ(cell(1, DeviceTable::Name), "Boiler-3");
    EXPECT_EQ(engine->sockets().find(MacA), 1);
    EXPECT_EQ(engine->sockets().find(MacB), 0);
}

// Port reports from devices nobody knows must not grow memory and the detail file
// without bound: a section is kept or made only for a device in the table, a
// device whose section is already in the file, or one of a bounded set of devices
// that sent a start packet and have not yet reported their information.
TEST_F(Dispatcher, ReportsOfUnknownDevicesMakeNoNewSectionsBeyondABoundedSetOfStartedOnes)
{
    auto mac = [](int i) {
        return QByteArray::fromHex(QByteArray::number(0xA00000000000LL + i, 16).rightJustified(12, '0'));
    };
    auto macText = [&](int i) { return QString::fromLatin1(mac(i).toHex().toUpper()); };
    const QByteArray status(16, '\x02');

    // A section already in the file is kept and still written.
    engine->shutdown();
    engine.reset();
    root.write("Cfg/DeviceDetail.ini", "[AABBCCDDEEFF]\r\nPORT_LED_01=01\r\n");
    makeEngine();
    receive(deviceFrame(macBytes("AABBCCDDEEFF"), 0x30, 0, status));
    EXPECT_EQ(detail("AABBCCDDEEFF", "PORT_LED_01"), "02");

    // A flood of port reports from unknown devices makes no section.
    for (int i = 0; i < 3000; ++i)
        receive(deviceFrame(mac(i), i % 2 ? 0x30 : 0x72, 1, i % 2 ? status : QByteArray(20, '\x01')));
    EXPECT_EQ(engine->detail().sectionCount(), 1);
    EXPECT_EQ(engine->counters().unknownReportsDropped, 3000u);
    EXPECT_FALSE(systemLog().contains("CMD<30> received. Mac<A00000000001>"));

    // Start packets: the first MaxPendingStarts devices get a section, the others not.
    const int pending = Engine::MaxPendingStarts;
    int replies = 0;
    for (int i = 0; i < pending + 10; ++i) {
        receive(deviceFrame(mac(i), 0xFF, 0, {}));
        if (i % 32 == 31 || i == pending + 9)
            replies += int(deviceReceived(i % 32 + 1).size());
    }
    EXPECT_EQ(replies, pending + 10) << "every start packet is answered";
    EXPECT_EQ(detail(macText(0), "START_TIME"), "2007/05/09 10:11:12");
    EXPECT_EQ(detail(macText(pending - 1), "START_TIME"), "2007/05/09 10:11:12");
    EXPECT_EQ(detail(macText(pending), "START_TIME"), "");
    // The section an earlier run left for a device that never reported made room for
    // the last one admitted.
    EXPECT_EQ(engine->detail().sectionCount(), pending);
    EXPECT_FALSE(engine->detail().hasSection("AABBCCDDEEFF"));
    receive(deviceFrame(mac(5), 0x30, 0, status));
    receive(deviceFrame(mac(pending + 5), 0x30, 0, status));
    EXPECT_EQ(detail(macText(5), "PORT_LED_01"), "02");
    EXPECT_EQ(detail(macText(pending + 5), "PORT_LED_01"), "");

    // A started device that reports its information leaves the set and makes room.
    receive(deviceFrame(mac(0), 0x10, 0, "Name=First"));
    receive(deviceFrame(mac(pending + 1), 0xFF, 0, {}));
    EXPECT_EQ(detail(macText(pending + 1), "START_TIME"), "2007/05/09 10:11:12");
    receive(deviceFrame(mac(0), 0x30, 0, status));
    EXPECT_EQ(detail(macText(0), "PORT_LED_01"), "02");

    // A device in the table gets its section without any start packet.
    receive(deviceFrame(macBytes(MacB), 0x10, 0, "Name=Quiet"));
    receive(deviceFrame(macBytes(MacB), 0x30, 0, status));
    EXPECT_EQ(detail(MacB, "PORT_LED_16"), "02");
}

// Frames the dispatcher cannot use still show that their device is alive.
TEST_F(Dispatcher, AnyDatagramThatCarriesAWholeMacIsASignOfLife)
{
    startAndReport(MacA, "Boiler-3");
    const QByteArray header = deviceFrame(macBytes(MacA), 0x72, 0x01, {});
    const std::pair<const char *, QByteArray> cases[] = {
        {"counters cut short", deviceFrame(macBytes(MacA), 0x72, 0x01, QByteArray(12, '\x01'))},
        {"port out of range", deviceFrame(macBytes(MacA), 0x72, 0x11, QByteArray(20, '\x01'))},
        {"counters cleared for port 32", deviceFrame(macBytes(MacA), 0x40, 0x20, {})},
        {"STX and MAC only", header.left(7)},
        {"cut inside the length", header.left(10)},
    };
    for (const auto &[name, datagram] : cases) {
        SCOPED_TRACE(name);
        engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "2");
        receive(datagram);
        EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "0");
    }
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "2");
    receive(header.left(6)); // five MAC bytes: no device named
    EXPECT_EQ(cell(0, DeviceTable::AliveMissCount), "2");
    EXPECT_EQ(engine->counters().dropped, 6u);
}

// A device's texts must not be able to start lines of their own in the system log.
TEST_F(Dispatcher, ControlCharactersAndBrokenUtf8InDeviceTextsAreLoggedAsVisibleEscapes)
{
    receive(deviceFrame(macBytes(MacA), 0x10, 0,
                        QByteArrayLiteral("Name=Evil\r\n[12:00:00]forged\x00\x1b[2J,Model=\xff\xfeX\\,IP=127.0.0.1")));
    const QString log = systemLog();
    EXPECT_FALSE(log.contains("\n[12:00:00]forged"));
    EXPECT_FALSE(log.contains(QChar(0)));
    EXPECT_TRUE(log.contains(
        "CMD <10> Device info received. Data=<Name=Evil\\r\\n[12:00:00]forged\\x00\\x1B[2J,Model=\\xFF\\xFEX\\\\,IP=127.0.0.1> \r\n"))
        << log.toStdString();
    // Valid UTF-8 stays readable.
    receive(deviceFrame(macBytes(MacB), 0x10, 0, "Name=\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC\t1"));
    EXPECT_TRUE(systemLog().contains(QString::fromUtf8("Data=<Name=보일러\\t1> ")));
}

// A device's texts reach three files: its port names the detail file, its information
// the device list and its name the tree list. None of them may gain a line, a section
// or a key from what the device sent, now or after a restart.
TEST_F(Dispatcher, ADevicesTextsCannotForgeLinesSectionsOrKeysInTheFiles)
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

// A window reached from the dispatcher that has something to tell the operator gets
// its box after the datagram is handled: a box runs the event loop, and the receive
// path must not run inside itself.
TEST_F(Dispatcher, ABoxAWindowAsksForWhileADatagramIsHandledOpensAfterwards)
{
    startAndReport(MacA, "Boiler-3");
    class ComplainingConfiguration final : public ConfigurationLink {
    public:
        explicit ComplainingConfiguration(Engine &engine) : m_engine(engine) {}
        QString mac() const override { return MacA; }
        bool collecting() const override { return true; }
        int requestedPort() const override { return 1; }
        void portConfigArrived(const QString &) override {}
        void deviceInfoArrived(const QByteArray &) override
        {
            m_engine.prompter().message(Prompter::Box::Plain, "Configuration request fail!!");
            returned = true;
        }
        bool returned = false;

    private:
        Engine &m_engine;
    } configuration(*engine);
    engine->setConfigurationWindow(&configuration);
    bool openedInside = false;
    prompter.closeBoxWhen = [&] {
        openedInside = openedInside || !configuration.returned;
        return true;
    };
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-3")));
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.messages().isEmpty(); }, 5000));
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    EXPECT_FALSE(openedInside);
    engine->setConfigurationWindow(nullptr);
}

// A name that turns the text after it around (U+202E) would show its label, and the
// MAC text in it, backwards in the tree and every caption, and pass raw into the logs.
TEST_F(Dispatcher, DirectionMarksInANameAreWrittenOutInTheLabelAndEscapedInTheLogs)
{
    startAndReport(MacA, "Boiler\xE2\x80\xAEgpj.exe\xE2\x80\x8F");
    EXPECT_EQ(cell(0, DeviceTable::Name), QString::fromUtf8("Boiler\xE2\x80\xAEgpj.exe\xE2\x80\x8F"))
        << "the name is kept as the device sent it";
    EXPECT_EQ(cell(0, DeviceTable::DisplayName).toStdString(), "Boiler<U+202E>gpj.exe<U+200F><0011223344AA>");
    engine->TreeTimerTimer();
    EXPECT_TRUE(engine->tree().findDevice("Default", "Default", "Boiler<U+202E>gpj.exe<U+200F><0011223344AA>"));
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("Name=Boiler\\u202Egpj.exe\\u200F")) << log.toStdString();
    EXPECT_FALSE(log.contains(QChar(0x202E)));
    EXPECT_FALSE(log.contains(QChar(0x200F)));
    EXPECT_FALSE(eventLog().contains(QChar(0x202E)));
}

// Every stored device-info report rewrote and synced DeviceList.txt: a flood of them
// held the monitor to a few hundred reports a second. The file is saved at most once
// a second, and always at shutdown; each save is whole, as before.
TEST_F(Dispatcher, DeviceInfoReportsSaveTheDeviceListAtMostOnceASecondAndAtShutdown)
{
    auto report = [&](int i, const QByteArray &name) {
        const QByteArray mac = QByteArray::fromHex(QByteArray::number(0x001122330000LL + i, 16).rightJustified(12, '0'));
        receive(deviceFrame(mac, 0x10, 0, "Name=" + name));
    };
    for (int i = 0; i < 100; ++i)
        report(i, "D" + QByteArray::number(i));
    EXPECT_FALSE(root.exists("Cfg/DeviceList.txt")) << "no save for each report";
    EXPECT_TRUE(engine->deviceListSavePending());

    // The timer, a second after the first report, saves them all.
    engine->DeviceListTimerTimer();
    EXPECT_FALSE(engine->deviceListSavePending());
    const QByteArray saved = root.read("Cfg/DeviceList.txt");
    EXPECT_EQ(saved.count("\r\n"), DeviceTable::MaxRows);
    EXPECT_TRUE(saved.contains("D99<001122330063>"));

    for (int i = 0; i < 10; ++i)
        report(i, "Renamed" + QByteArray::number(i));
    EXPECT_EQ(root.read("Cfg/DeviceList.txt"), saved);
    // Shutdown saves what the timer has not yet.
    engine->shutdown();
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").contains("Renamed9<001122330009>"));
}
