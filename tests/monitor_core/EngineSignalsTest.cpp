/*
 * Checks the signals the engine sends to listeners that have no window, and the queries those
 * listeners may make. It covers port-state changes and status reports, counters, clears and
 * starts, reset-request counts, device facts, recent events, last-heard times, receive-buffer
 * drops and the shutdown notice. Datagrams are built with deviceFrame and handed over through the
 * fixture's receive. QSignalSpy or connected lambdas record what is emitted. Most signals fire
 * only for a device the table already holds, so most tests run startAndReport first.
 */
#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Serves both as the hex input to macBytes and as the MAC text expected in the signals.
const char *MacA = "0011223344AA";

// Packs five counters as little-endian 32-bit values, 20 bytes in all.
QByteArray counters(quint32 tx, quint32 rx, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
{
    QByteArray payload;
    for (quint32 v : {tx, rx, pe, fe, oe})
        for (int shift = 0; shift < 32; shift += 8)
            payload.append(char((v >> shift) & 0xFF));
    return payload;
}
} // namespace

// What the engine tells listeners without a window, and what they may ask it.
using EngineSignals = EngineTest;

TEST_F(EngineSignals, PortStateChangesAreToldPerPortOnlyWhenTheyChange)
{
    startAndReport(MacA, "Boiler-3");
    QSignalSpy ports(engine.get(), &Engine::portStateChanged);
    // One state byte per port, for 16 ports.
    QByteArray states(16, '\0');
    states[0] = 2;
    states[1] = 1;
    states[2] = 7; // a state the monitor does not know
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    // All 16 ports are told on the first report, because none had a state before it.
    ASSERT_EQ(ports.size(), 16) << "every port is new";
    // Each emission carries the MAC, the port number counted from 1, and the state. Port 3's
    // unknown value 7 arrives as -1.
    EXPECT_EQ(ports[0], (QList<QVariant>{MacA, 1, 2}));
    EXPECT_EQ(ports[1], (QList<QVariant>{MacA, 2, 1}));
    EXPECT_EQ(ports[2], (QList<QVariant>{MacA, 3, -1}));
    EXPECT_EQ(ports[15], (QList<QVariant>{MacA, 16, 0}));

    ports.clear();
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    // An identical report changes no port, so nothing is told.
    EXPECT_EQ(ports.size(), 0);
    states[0] = 1;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports[0], (QList<QVariant>{MacA, 1, 1}));
    // The detail file keeps each port's LED state as a two-digit value.
    EXPECT_EQ(engine->detailValue(MacA, "PORT_LED_01"), "01");
}

TEST_F(EngineSignals, CountersClearsAndStartsAreToldForKnownDevicesOnly)
{
    QSignalSpy reported(engine.get(), &Engine::countersReported);
    QSignalSpy cleared(engine.get(), &Engine::countersCleared);
    QSignalSpy started(engine.get(), &Engine::deviceStarted);
    QSignalSpy info(engine.get(), &Engine::deviceInfoChanged);

    startAndReport(MacA, "Boiler-3");
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(info.size(), 1);

    // Port byte 0x0C is port 12. The first counter is the largest 32-bit value and must arrive
    // unchanged.
    receive(deviceFrame(macBytes(MacA), 0x72, 0x0C, counters(4294967295u, 7, 1, 2, 3)));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0][0].toString(), MacA);
    EXPECT_EQ(reported[0][1].toInt(), 12);
    PortCounters expected;
    expected.values = {4294967295u, 7, 1, 2, 3};
    EXPECT_EQ(reported[0][2].value<PortCounters>(), expected);

    receive(deviceFrame(macBytes(MacA), 0x40, 0x0C, {}));
    // A clear on port byte 0 is told too, with port 0.
    receive(deviceFrame(macBytes(MacA), 0x40, 0x00, {}));
    ASSERT_EQ(cleared.size(), 2);
    EXPECT_EQ(cleared[0], (QList<QVariant>{MacA, 12}));
    EXPECT_EQ(cleared[1], (QList<QVariant>{MacA, 0}));

    // Frames that are not used tell nothing: a port beyond 16, a short payload,
    // and reports of a device the monitor does not keep.
    receive(deviceFrame(macBytes(MacA), 0x72, 0x11, counters(1, 1)));
    // 12 bytes is less than the 20 that five counters need.
    receive(deviceFrame(macBytes(MacA), 0x72, 0x01, counters(1, 1).left(12)));
    receive(deviceFrame(macBytes("0011223344EE"), 0x72, 0x01, counters(1, 1)));
    receive(deviceFrame(macBytes("0011223344EE"), 0x40, 0x00, {}));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(cleared.size(), 2);
}

TEST_F(EngineSignals, ResetRequestsAreCountedInTheDetailFileAndTold)
{
    startAndReport(MacA, "Boiler-3");
    QSignalSpy counted(engine.get(), &Engine::resetRequestCounted);
    // Each call returns the port's new count.
    EXPECT_EQ(engine->countResetRequest(MacA, 12), 1);
    EXPECT_EQ(engine->countResetRequest(MacA, 12), 2);
    EXPECT_EQ(engine->detailValue(MacA, "PORT_COUNT_RS_12"), "2");
    // A stored value that is not a number counts as zero, so the next count on that port restarts
    // at 1.
    engine->state().detail.write(MacA, "PORT_COUNT_RS_01", "x"); // a hand-edited file
    EXPECT_EQ(engine->countResetRequest(MacA, 1), 1);
    EXPECT_EQ(engine->countResetRequest(MacA, 0), 0) << "no such port";
    EXPECT_EQ(engine->countResetRequest(MacA, 17), 0) << "no such port";
    // Only the three counts on real ports are told; counted[1] is the second count on port 12.
    ASSERT_EQ(counted.size(), 3);
    EXPECT_EQ(counted[1], (QList<QVariant>{MacA, 12, 2}));
    // The count is held in the detail store and marked dirty, not yet saved.
    EXPECT_TRUE(engine->detail().isDirty());
}

TEST_F(EngineSignals, DevicesListsTheTableRowsWithTheirFacts)
{
    startAndReport(MacA, "Boiler \"3\"");
    // Cells are set directly so the test can see how devices() parses them.
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "2");
    startAndReport("0011223344BB", "Pump");
    // 99 ports must come out clamped to 16 in the facts.
    engine->state().deviceTable.setCell(1, DeviceTable::Ports, "99");
    engine->state().deviceTable.setCell(1, DeviceTable::AliveMissCount, "x");

    const QList<Engine::DeviceFacts> devices = engine->devices();
    ASSERT_EQ(devices.size(), 2);
    const Engine::DeviceFacts &a = devices[0];
    EXPECT_EQ(a.mac, MacA);
    EXPECT_EQ(a.group, "Default");
    EXPECT_EQ(a.subGroup, "Default");
    EXPECT_EQ(a.name, "Boiler \"3\"");
    // The display name is the reported name followed by the MAC in angle brackets, with the quotes
    // in the name kept.
    EXPECT_EQ(a.displayName, "Boiler \"3\"<0011223344AA>");
    EXPECT_EQ(a.ip, "127.0.0.1");
    EXPECT_EQ(a.model, "CB-4");
    EXPECT_EQ(a.firmware, "2.1.0");
    EXPECT_EQ(a.ports, 4);
    EXPECT_EQ(a.aliveMisses, 2);
    EXPECT_EQ(devices[1].ports, 16) << "clamped to what a device can have";
    EXPECT_EQ(devices[1].aliveMisses, 0) << "not a number counts as none";
}

TEST_F(EngineSignals, RecentEventsAreTheNewestLinesOfTodaysEventLog)
{
    startAndReport(MacA, "Boiler-3");
    // recentEvents reads the newest lines of the event log file for the fake clock's date.
    const QStringList events = engine->recentEvents();
    ASSERT_FALSE(events.isEmpty());
    // The start packet comes before the device information names the device.
    EXPECT_EQ(events.last(), "[20070509-101112][Default name<0011223344AA>] System ready");
    // What the file holds is there again after a restart of the monitor.
    restart();
    EXPECT_EQ(engine->recentEvents(), events);
}

TEST_F(EngineSignals, LastHeardIsTheTimeOfTheDevicesLastDatagram)
{
    EXPECT_FALSE(engine->lastHeard(MacA).isValid());
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {}));
    EXPECT_FALSE(engine->lastHeard(MacA).isValid()) << "kept for devices in the table only";
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-3")));
    // The device information put the device in the table, and that datagram set the time.
    EXPECT_EQ(engine->lastHeard(MacA), clock.now());
    clock.advanceMs(2500);
    // Any command counts, also one the monitor does not know.
    receive(deviceFrame(macBytes(MacA), 0x5A, 0, {}));
    EXPECT_EQ(engine->lastHeard(MacA), clock.now());
    clock.advanceMs(1000);
    // The sweep runs at the advanced time, yet the last-heard time must stay at the last datagram.
    sweepOnce();
    EXPECT_EQ(engine->lastHeard(MacA), clock.now().addMSecs(-1000)) << "a sweep is not a datagram";
}

TEST_F(EngineSignals, ReceiveBufferDropsCountWhatTheSystemThrewAwayWhileTheMonitorWasBusy)
{
    // While the server is open, a drop count is available and starts at 0.
    ASSERT_TRUE(engine->receiveBufferDrops().has_value());
    EXPECT_EQ(*engine->receiveBufferDrops(), 0u);
    // The event loop does not run while this loop sends: the server reads nothing
    // and its receive buffer overflows.
    QUdpSocket sender;
    const quint16 port = quint16(engine->settings().general.serverPort);
    const QByteArray datagram("\x02", 1); // too short to use: the cheapest to handle
    // Far more datagrams than a receive buffer holds while nothing reads it, so the test expects
    // some to be dropped.
    const int sent = 60000;
    for (int i = 0; i < sent; ++i)
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
    // Counted from here, received plus dropped must add up to what was sent.
    const quint64 receivedBefore = engine->counters().received;
    // QTRY keeps running the event loop until every datagram is received or counted as dropped,
    // for at most 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(engine->counters().received - receivedBefore + engine->receiveBufferDrops().value_or(0)
                                 == quint64(sent),
                             20000);
    EXPECT_GT(*engine->receiveBufferDrops(), 0u);
    engine->closeQuery();
    EXPECT_FALSE(engine->receiveBufferDrops().has_value()) << "a closed server tells nothing";
}

TEST_F(EngineSignals, DeviceFactsAnswersForOneDeviceInTheTableOnly)
{
    EXPECT_FALSE(engine->deviceFacts(MacA).has_value());
    EXPECT_FALSE(engine->deviceFacts("").has_value()) << "an empty MAC names no row, not the first free one";
    startAndReport(MacA, "Boiler-3");
    startAndReport("0011223344BB", "Pump");
    const std::optional<Engine::DeviceFacts> facts = engine->deviceFacts("0011223344BB");
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->mac, "0011223344BB");
    EXPECT_EQ(facts->displayName, "Pump<0011223344BB>");
    EXPECT_EQ(facts->ports, 4);
    // The facts for one device match the entry that devices() gives for the same row.
    EXPECT_EQ(facts->ip, engine->devices().at(1).ip);
}

TEST_F(EngineSignals, APortStatusReportIsToldAfterItsPortChangesAlsoWhenNoneChanged)
{
    startAndReport(MacA, "Boiler-3");
    QStringList heard;
    QObject::connect(engine.get(), &Engine::portStateChanged, engine.get(),
            [&](const QString &, int port, int) { heard << QString::number(port); });
    QObject::connect(engine.get(), &Engine::portStatusReported, engine.get(),
            [&](const QString &mac, const PortStateChanges &changed) {
                QString ports;
                for (const PortStateChanges::Change &c : changed)
                    ports += QStringLiteral(" %1:%2").arg(c.port).arg(c.state);
                heard << "report " + mac + ports;
            });
    QByteArray states(16, '\0');
    states[0] = 2;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    // 16 port changes plus one status report, with the report last.
    ASSERT_EQ(heard.size(), 17);
    EXPECT_EQ(heard.first(), "1");
    EXPECT_TRUE(heard.last().startsWith(QString("report ") + MacA));
    // The report hands on the same changes, in port order.
    EXPECT_EQ(heard.last(), QString("report ") + MacA + " 1:2 2:0 3:0 4:0 5:0 6:0 7:0 8:0 9:0 10:0 11:0 12:0 13:0 14:0 15:0 16:0");
    heard.clear();
    // Changing ports 4 and 16 gives two change signals and then a report that lists just those
    // two.
    states[3] = 1;
    states[15] = 2;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    EXPECT_EQ(heard, (QStringList{"4", "16", QString("report ") + MacA + " 4:1 16:2"}));
    states[3] = 0;
    states[15] = 0;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    heard.clear();
    // An identical report gives no change signal, but the report is still told with an empty
    // change list.
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    EXPECT_EQ(heard, QStringList{QString("report ") + MacA});
    // A report the monitor does not keep tells nothing.
    heard.clear();
    receive(deviceFrame(macBytes("0011223344EE"), 0x30, 0, states));
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(EngineSignals, AboutToShutDownIsToldOnceWhileTheSystemLogIsStillOpen)
{
    int told = 0;
    // The listener writes to the system log during the notice, so the log must still be open then.
    QObject::connect(engine.get(), &Engine::aboutToShutDown, engine.get(), [&] {
        ++told;
        engine->log("listener saved");
    });
    engine->shutdown();
    // A second shutdown must not tell the listeners again.
    engine->shutdown();
    EXPECT_EQ(told, 1);
    const QString log = QString::fromUtf8(root.read(SystemLog::pathFor(root.path() + "/Log", clock.now().date()).mid(root.path().size() + 1)));
    ASSERT_TRUE(log.contains("listener saved"));
    // The listener's line must come before the log's closing line.
    EXPECT_LT(log.indexOf("listener saved"), log.indexOf("Corvanel End. "));
}
