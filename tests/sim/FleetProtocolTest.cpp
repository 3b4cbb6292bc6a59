/*
 * Drives a running fleet from the monitor side of a UDP socket and checks each datagram against
 * the layout built by header: STX, six MAC bytes, command, port, a little-endian two-byte length,
 * the payload and ETX. The fake clock moves only when a test advances it, and fleet->tick then
 * lets each agent send whatever reports, start packets or scope traffic have come due, so every
 * timing check is exact. Requests go out through request or ask. waitUntil runs the event loop
 * until effects that send no answer, such as dropped or refused frames, show up in an agent's
 * statistics.
 */
#include "tests/sim/FleetTestSupport.h"

#include <QStringList>

TEST_F(FleetTest, EachDeviceSendsAStartPacketFromItsOwnAddressThenDeviceInfoWhenAsked)
{
    startFleet(defaultOptions(3));
    for (int index = 1; index <= 3; ++index) {
        const auto r = receive();
        ASSERT_TRUE(r);
        const QByteArray mac = Fleet::macFor(index);
        // A start packet has no payload, so its length is zero and ETX follows the header at once.
        EXPECT_EQ(r->bytes, header(mac, 0xFF, 0, 0) + '\x03') << "start packet of device " << index;
        EXPECT_EQ(r->from, QHostAddress(QStringLiteral("127.0.1.%1").arg(index)));
        // The packet leaves from the agent's own socket, so the monitor can tell devices apart by
        // sender address and port.
        EXPECT_EQ(r->fromPort, fleet->agent(index).localPort());
    }

    const auto info = ask(3, DeviceCommand::DeviceInfo, 0);
    ASSERT_TRUE(info);
    const QByteArray text = fleet->device(3).deviceInfoText();
    // The payload is exactly deviceInfoText, so the length field is its byte count.
    EXPECT_EQ(info->bytes, header(Fleet::macFor(3), 0x10, 0, text.size()) + text + '\x03');

    const QStringList items = QString::fromUtf8(info->frame.payload).split(',');
    // The keys must come in this order, one comma-separated item each. Corvanel carries the
    // monitor's address, 127.0.0.1.
    const QStringList keys = {"Ports", "Model", "Firmware_Version", "Line", "IP", "Mask", "Gateway", "DNS", "DDNS",
                              "NTP", "Corvanel", "Name", "SNMP", "TELNET_Server", "FTP_Server", "WEB_Server",
                              "SSH_Server", "Bootloader_Version", "Kernel_Version"};
    ASSERT_EQ(items.size(), keys.size()) << text.toStdString();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(items[i].startsWith(keys[i] + "=")) << items[i].toStdString();
    EXPECT_TRUE(items.contains("Ports=4"));
    EXPECT_TRUE(items.contains("Model=CB-4400"));
    EXPECT_TRUE(items.contains("IP=127.0.1.3"));
    EXPECT_TRUE(items.contains("Corvanel=127.0.0.1"));
    EXPECT_TRUE(items.contains("Name=Kiln-03"));
    // Answering DeviceInfo marks the monitor as known; after that the agent sends reports instead
    // of start packets, as the knocking test shows.
    EXPECT_TRUE(fleet->agent(3).monitorKnowsDevice());
}

TEST_F(FleetTest, AnswersEachRequestWithTheExpectedFrame)
{
    startFleet(defaultOptions(3));
    drainStartPackets();
    const QByteArray mac = Fleet::macFor(3); // four ports

    const auto alive = ask(3, DeviceCommand::Alive, 0);
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->bytes, header(mac, 0x88, 0, 0) + '\x03');

    const auto config = ask(3, DeviceCommand::PortConfig, 2);
    ASSERT_TRUE(config);
    // Only the first nine bytes are compared (STX, MAC, command and port), because the length
    // depends on the config text.
    EXPECT_EQ(config->bytes.left(9), header(mac, 0x11, 2, 0).left(9));
    EXPECT_EQ(config->frame.port, 2);
    const QString configText = QString::fromUtf8(config->frame.payload);
    EXPECT_TRUE(configText.startsWith("No=2,Name=Port02,Socket_No=4002,Protocol=TCP_Server,")) << configText.toStdString();
    EXPECT_TRUE(configText.contains(",Baudrate=9600,")) << configText.toStdString();

    fleet->device(3).port(1)->bytesSent = 500;
    fleet->device(3).port(2)->bytesSent = 700;
    // Port 1 is cleared alone and port 2 keeps its 700; a clear of port 0 then clears every port.
    const auto cleared = ask(3, DeviceCommand::CountersCleared, 1);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->bytes, header(mac, 0x40, 1, 0) + '\x03');
    EXPECT_EQ(fleet->device(3).port(1)->bytesSent, 0u);
    EXPECT_EQ(fleet->device(3).port(2)->bytesSent, 700u);

    const auto allCleared = ask(3, DeviceCommand::CountersCleared, 0);
    ASSERT_TRUE(allCleared);
    EXPECT_EQ(allCleared->bytes, header(mac, 0x40, 0, 0) + '\x03');
    EXPECT_EQ(fleet->device(3).port(2)->bytesSent, 0u);

    ASSERT_EQ(fleet->device(3).port(1)->state, SimPort::Connected);
    // A PortStatus request on one port resets it, and the answer carries the 16-byte status with
    // that port already closed.
    const auto reset = ask(3, DeviceCommand::PortStatus, 1);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->frame.command, DeviceCommand::PortStatus);
    ASSERT_EQ(reset->frame.payload.size(), 16);
    EXPECT_EQ(reset->frame.payload.at(0), SimPort::Closed) << "the reset port shows closed at once";
    EXPECT_EQ(fleet->device(3).port(1)->resets, 1u);
    EXPECT_EQ(fleet->agent(3).statistics().requestsAnswered, 4);
}

TEST_F(FleetTest, DropsAndCountsMalformedRequestsAndPortsTheDeviceLacks)
{
    startFleet(defaultOptions(2));
    drainStartPackets();
    MonitorAgent &agent = fleet->agent(2); // two ports
    struct Case {
        const char *name;
        QByteArray datagram;
    };
    // A well-formed request is four bytes: STX, command, argument and ETX. So three or five bytes,
    // a wrong first byte or a wrong last byte each fail. The built requests are well formed but
    // name a port this two-port device lacks, or port 0 for a reset. Each case raises
    // malformedRequests by exactly one.
    const Case cases[] = {
        {"three bytes", QByteArray("\x02\x88\x03", 3)},
        {"five bytes", QByteArray("\x02\x88\x00\x03\x03", 5)},
        {"no STX", QByteArray("\x01\x88\x00\x03", 4)},
        {"no ETX", QByteArray("\x02\x88\x00\x04", 4)},
        {"config of port 3", RequestFrame::build(0x11, 3)},
        {"clear of port 17", RequestFrame::build(0x40, 17)},
        {"reset of port 0", RequestFrame::build(0x30, 0)},
        {"scope on port 9", RequestFrame::build(0x20, 9)},
    };
    int expected = 0;
    for (const Case &c : cases) {
        monitor.writeDatagram(c.datagram, agent.localAddress(), agent.localPort());
        ++expected;
        EXPECT_TRUE(waitUntil([&] { return agent.statistics().malformedRequests == expected; })) << c.name;
    }
    // An unknown command is counted apart from the malformed ones, and neither kind gets an
    // answer.
    request(2, 0x55, 0);
    EXPECT_TRUE(waitUntil([&] { return agent.statistics().unknownRequests == 1; }));
    EXPECT_EQ(agent.statistics().requestsAnswered, 0);
    EXPECT_TRUE(agent.scopePorts().empty());
    EXPECT_FALSE(monitor.hasPendingDatagrams());
}

TEST_F(FleetTest, KnocksWithStartPacketsUntilTheMonitorAnswersThenReports)
{
    startFleet(defaultOptions(1));
    drainStartPackets();
    // A report interval passes with no answer from the monitor, so the agent knocks again with a
    // start packet.
    clock.advanceMs(1000);
    fleet->tick();
    auto r = receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame.command, DeviceCommand::Start) << "no answer yet: start packet again";

    // Once DeviceInfo has been answered, the next interval brings a PortStatus report instead.
    ASSERT_TRUE(ask(1, DeviceCommand::DeviceInfo, 0));
    clock.advanceMs(1000);
    fleet->tick();
    r = receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame.command, DeviceCommand::PortStatus);
}

TEST_F(FleetTest, ReportsPortStatusAndCountersInDeviceFrames)
{
    startFleet(defaultOptions(4)); // device 4 has eight ports
    drainStartPackets();
    ASSERT_TRUE(ask(4, DeviceCommand::DeviceInfo, 0));
    // At 999 ms of a 1000 ms interval nothing is due; the last millisecond makes the report due.
    clock.advanceMs(999);
    const int early = fleet->agent(4).statistics().framesSent;
    fleet->tick();
    EXPECT_EQ(fleet->agent(4).statistics().framesSent, early) << "nothing due before the interval";

    clock.advanceMs(1);
    const int before = fleet->agent(4).statistics().framesSent;
    fleet->tick();
    SimDevice &device = fleet->device(4);
    const QByteArray mac = Fleet::macFor(4);

    const auto status = receiveFrom(4);
    ASSERT_TRUE(status);
    // 11 header bytes, a 16-byte status payload with one byte per port, and ETX.
    ASSERT_EQ(status->bytes.size(), 11 + 16 + 1);
    EXPECT_EQ(status->bytes.left(11), header(mac, 0x30, 0, 16));
    EXPECT_EQ(status->frame.payload, device.portStatusPayload());
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(status->frame.payload.at(i), 0) << "port " << i + 1 << " does not exist";
    for (int i = 0; i < 8; ++i) {
        const char state = status->frame.payload.at(i);
        EXPECT_TRUE(state == SimPort::Closed || state == SimPort::Connected) << "port " << i + 1;
    }

    for (int port = 1; port <= 8; ++port) {
        const auto counters = receiveFrom(4);
        ASSERT_TRUE(counters);
        ASSERT_EQ(counters->bytes.size(), 11 + 20 + 1);
        EXPECT_EQ(counters->bytes.left(11), header(mac, 0x72, static_cast<quint8>(port), 20));
        EXPECT_EQ(counters->bytes.back(), '\x03');
        const QByteArray &p = counters->frame.payload;
        // The top byte is widened to quint32 before the 24-bit shift, because shifting a promoted
        // int of 128 or more that far would overflow a signed int.
        const quint32 sent = static_cast<quint8>(p[0]) | static_cast<quint8>(p[1]) << 8
                             | static_cast<quint8>(p[2]) << 16 | static_cast<quint32>(static_cast<quint8>(p[3])) << 24;
        EXPECT_EQ(sent, device.port(port)->bytesSent) << "little-endian bytes sent of port " << port;
    }
    // One status frame plus one counters frame for each of the eight ports makes nine.
    EXPECT_EQ(fleet->agent(4).statistics().framesSent - before, 9);
}

TEST_F(FleetTest, CountersPayloadHoldsFiveLittleEndianCounters)
{
    SimDevice device(Fleet::macFor(1), "CB-2200", 2);
    SimPort *port = device.port(2);
    port->bytesSent = 10000;
    port->bytesReceived = 0x01020304;
    port->parityErrors = 1;
    port->framingErrors = 0xFFFFFFFF;
    port->overrunErrors = 256;
    // Five 32-bit counters of four bytes each, low byte first. For example, 10000 is 0x2710,
    // written 10 27 00 00, and 0x01020304 is written 04 03 02 01.
    EXPECT_EQ(device.countersPayload(2).toHex(),
              QByteArray("10270000" "04030201" "01000000" "ffffffff" "00010000"));
    EXPECT_TRUE(device.countersPayload(3).isEmpty());
    // The first 11 bytes are the header: 02, the MAC 02cb00000001, command 72, port 02 and length
    // 20 as 14 00.
    EXPECT_EQ(DeviceFrame::build(device.mac(), 0x72, 2, device.countersPayload(2)).toHex().left(22),
              QByteArray("0202cb000000017202" "1400"));
}

TEST_F(FleetTest, ScopeTrafficFlowsBetweenStartAndStop)
{
    startFleet(defaultOptions(2));
    drainStartPackets();
    request(2, DeviceCommand::ScopeStart, 2);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(2).scopePorts().count(2) == 1; }));

    for (int pass = 0; pass < 2; ++pass) {
        // Each 200 ms scope interval yields one ScopeSent and one ScopeReceived frame for the
        // started port.
        clock.advanceMs(200);
        fleet->tick();
        const auto sent = receive();
        const auto received = receive();
        ASSERT_TRUE(sent && received);
        EXPECT_EQ(sent->frame.command, DeviceCommand::ScopeSent);
        EXPECT_EQ(received->frame.command, DeviceCommand::ScopeReceived);
        for (const auto *r : {&*sent, &*received}) {
            EXPECT_EQ(r->frame.port, 2);
            EXPECT_GT(r->frame.payload.size(), 4) << "four leading bytes, then the data";
        }
    }

    request(2, DeviceCommand::ScopeStop, 2);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(2).scopePorts().empty(); }));
    const int before = fleet->agent(2).statistics().framesSent;
    clock.advanceMs(200);
    fleet->tick();
    EXPECT_EQ(fleet->agent(2).statistics().framesSent, before) << "no scope traffic after the stop";
}

TEST_F(FleetTest, ScopeRateSendsThatManyDatagramsASecond)
{
    FleetOptions options = defaultOptions(1);
    // An hour between reports keeps port reports out of the half second being counted.
    options.reportIntervalMs = 3600000;
    options.scopeRate = 400;
    startFleet(options);
    drainStartPackets();
    request(1, DeviceCommand::ScopeStart, 1);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(1).scopePorts().count(1) == 1; }));
    // Discards whatever arrived before the ticks, so only the traffic of the ticks below is
    // counted.
    while (monitor.hasPendingDatagrams())
        monitor.receiveDatagram();

    int sent = 0, received = 0, text = 0;
    for (int step = 0; step < 10; ++step) { // half a second in 50 ms steps
        clock.advanceMs(50);
        fleet->tick();
    }
    // The shorter wait ends the loop soon after the last datagram. Frames other than scope traffic
    // are passed over.
    while (auto r = receive(500)) {
        if (r->frame.command != DeviceCommand::ScopeSent && r->frame.command != DeviceCommand::ScopeReceived)
            continue;
        (r->frame.command == DeviceCommand::ScopeSent ? sent : received)++;
        const QByteArray data = r->frame.payload.mid(4);
        EXPECT_LE(data.size(), 200);
        EXPECT_TRUE(data.endsWith("\r\n"));
        text += data.startsWith("READ") || data.startsWith("OK") ? 1 : 0;
        if (sent + received == 200)
            break;
    }
    // 400 a second over ten 50 ms steps makes 200 datagrams, 100 in each direction.
    EXPECT_EQ(sent + received, 200) << "400 a second for half a second";
    EXPECT_EQ(sent, received) << "every request has its reply";
    EXPECT_GT(text, 0) << "some of it printable text";
}

TEST_F(FleetTest, DropShareLosesThatShareOfAnswersOfTheChosenDevice)
{
    FleetOptions options = defaultOptions(2);
    // A share of 1.0 for device "1" drops every answer of that device, and each drop is counted
    // instead of sent.
    options.drops.push_back({"1", 1.0});
    startFleet(options);
    drainStartPackets();

    request(1, DeviceCommand::Alive, 0);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(1).statistics().answersDropped == 1; }));
    const auto answer = ask(2, DeviceCommand::Alive, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->frame.mac, Fleet::macFor(2)) << "device 2 still answers; device 1 answered nothing";
    EXPECT_FALSE(monitor.hasPendingDatagrams());
}

TEST_F(FleetTest, FollowsTheMonitorAddressTheDeviceIsGivenAndNeverLeavesLoopback)
{
    startFleet(defaultOptions(1));
    drainStartPackets();
    QUdpSocket otherMonitor;
    ASSERT_TRUE(otherMonitor.bind(QHostAddress::LocalHost, 0));
    SimDevice &device = fleet->device(1);
    // Moving the Corvanel port sends the next answer to the other socket, and the rename shows up
    // in that DeviceInfo.
    device.setCorvanelPort(otherMonitor.localPort());
    device.setName("Renamed");
    request(1, DeviceCommand::DeviceInfo, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherMonitor.hasPendingDatagrams(); }, 3000));
    EXPECT_TRUE(otherMonitor.receiveDatagram().data().contains("Name=Renamed,"));

    // A destination outside loopback is refused and counted, and nothing is sent to it.
    device.setCorvanelIp("192.0.2.1");
    request(1, DeviceCommand::Alive, 0);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(1).statistics().refusedDestinations == 1; }));
}

TEST_F(FleetTest, AResetPortConnectsAgainAMomentLaterAndSaysSo)
{
    startFleet(defaultOptions(3));
    drainStartPackets();
    // Asking PortStatus on port 1 resets it, and the port stays closed until portReopenMs has
    // passed.
    ASSERT_TRUE(ask(3, DeviceCommand::PortStatus, 1));
    EXPECT_EQ(fleet->device(3).port(1)->state, SimPort::Closed);
    fleet->agent(3).tick();
    EXPECT_EQ(fleet->device(3).port(1)->state, SimPort::Closed) << "not before its time";
    clock.advanceMs(MonitorAgent::Timing{}.portReopenMs);
    fleet->agent(3).tick();
    EXPECT_EQ(fleet->device(3).port(1)->state, SimPort::Connected);
    // Once reopened, the port leaves the reopening list, and the agent reports the new state with
    // a PortStatus frame.
    EXPECT_TRUE(fleet->agent(3).reopeningPorts().empty());
    const auto status = receive();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->frame.command, DeviceCommand::PortStatus);
    EXPECT_EQ(status->frame.payload.at(0), SimPort::Connected);
}

TEST_F(FleetTest, CountersStartNearTheTopWrapAtASteadyRateAndAreClearedOrRestartedWhenAsked)
{
    FleetOptions options = defaultOptions(1);
    // 2^32 minus 1500 is 4294965796, the power-on value of both byte counters.
    options.counterStart = 4294967296u - 1500u;
    options.counterRate = 1000; // each way, a report a second
    startFleet(options);
    drainStartPackets();
    SimDevice &device = fleet->device(1);
    ASSERT_EQ(device.port(1)->state, SimPort::Connected);
    EXPECT_EQ(device.port(1)->bytesSent, 4294965796u) << "at power-on";
    EXPECT_EQ(device.port(1)->bytesReceived, 4294965796u);
    EXPECT_EQ(device.port(1)->parityErrors, 0u) << "only the byte counters start high";

    ASSERT_TRUE(ask(1, DeviceCommand::DeviceInfo, 0));
    // Skips frames until one carries the counters of the given port, and returns empty if receive
    // times out first.
    auto nextCounters = [&](int port) {
        for (;;) {
            const auto r = receiveFrom(1);
            if (!r)
                return std::optional<quint32>();
            if (r->frame.command == DeviceCommand::PortCounters && r->frame.port == port) {
                const QByteArray &p = r->frame.payload;
                return std::optional<quint32>(static_cast<quint8>(p[0]) | static_cast<quint8>(p[1]) << 8
                                              | static_cast<quint8>(p[2]) << 16
                                              | static_cast<quint32>(static_cast<quint8>(p[3])) << 24);
            }
        }
    };
    // The state of a port may change between reports; keep it connected for the count.
    device.port(1)->state = SimPort::Connected;
    clock.advanceMs(1000);
    fleet->tick();
    // One second at 1000 a second adds 1000: 4294965796 + 1000 = 4294966796.
    EXPECT_EQ(nextCounters(1), 4294966796u);
    device.port(1)->state = SimPort::Connected;
    clock.advanceMs(1000);
    fleet->tick();
    // Another 1000 gives 4294967796, which wraps to 500 in 32 bits.
    EXPECT_EQ(nextCounters(1), 4294967796u - 4294967296u) << "wrapped past 2^32 as a device's 32-bit counter does";

    const auto cleared = ask(1, DeviceCommand::CountersCleared, 0);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->frame.command, DeviceCommand::CountersCleared);
    EXPECT_EQ(device.port(1)->bytesSent, 0u);

    // A restart starts the counters from the start value again.
    fleet->agent(1).restart(0);
    // A single 1 ms tick is enough for the restarted agent to send its start packet again.
    clock.advanceMs(1);
    fleet->tick();
    const auto start = receiveFrom(1);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->frame.command, DeviceCommand::Start);
    EXPECT_EQ(device.port(1)->bytesSent, 4294965796u);
}
