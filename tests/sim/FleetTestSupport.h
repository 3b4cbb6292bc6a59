#pragma once

#include "common/fakes/FakeClock.h"
#include "sim/logic/DeviceFrame.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/MonitorAgent.h"
#include "sim/logic/RequestFrame.h"
#include "sim/logic/SimDevice.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <optional>

// A monitor played by a test: a UDP socket on 127.0.0.1 with a free port, and a
// fleet reporting to it on a clock that stands still until the test moves it.
class FleetTest : public ::testing::Test {
protected:
    struct Received {
        DeviceFrame frame;
        QByteArray bytes;
        QHostAddress from;
        quint16 fromPort = 0;
    };

    FakeClock clock;
    QUdpSocket monitor;
    std::unique_ptr<Fleet> fleet;

    void SetUp() override { ASSERT_TRUE(monitor.bind(QHostAddress::LocalHost, 0)); }

    FleetOptions defaultOptions(int devices = 3)
    {
        FleetOptions options;
        options.deviceCount = devices;
        options.monitorPort = monitor.localPort();
        options.reportIntervalMs = 1000;
        options.infoIntervalMs = 0;
        options.scopeIntervalMs = 200;
        options.rebootMs = 4000;
        return options;
    }

    void startFleet(const FleetOptions &options)
    {
        fleet = std::make_unique<Fleet>(options, clock);
        QString error;
        ASSERT_TRUE(fleet->start(&error)) << error.toStdString();
    }

    // The next datagram that reaches the monitor, waiting for it on the event loop.
    std::optional<Received> receive(int timeoutMs = 3000)
    {
        if (!monitor.hasPendingDatagrams() && !QTest::qWaitFor([&] { return monitor.hasPendingDatagrams(); }, timeoutMs))
            return std::nullopt;
        const QNetworkDatagram datagram = monitor.receiveDatagram();
        Received r;
        r.bytes = datagram.data();
        r.from = datagram.senderAddress();
        r.fromPort = static_cast<quint16>(datagram.senderPort());
        const auto frame = DeviceFrame::parse(r.bytes);
        if (!frame) {
            ADD_FAILURE() << "not a well-formed device frame: " << r.bytes.toHex().toStdString();
            return std::nullopt;
        }
        r.frame = *frame;
        return r;
    }

    // The next datagram of one device; those of the others are passed over.
    std::optional<Received> receiveFrom(int device)
    {
        const QByteArray mac = Fleet::macFor(device);
        while (auto r = receive()) {
            if (r->frame.mac == mac)
                return r;
        }
        return std::nullopt;
    }

    // Takes the start packets of the whole fleet off the socket.
    void drainStartPackets()
    {
        for (int i = 0; i < fleet->deviceCount(); ++i) {
            const auto r = receive();
            ASSERT_TRUE(r);
            ASSERT_EQ(r->frame.command, DeviceCommand::Start);
        }
    }

    void request(int device, quint8 command, quint8 argument)
    {
        MonitorAgent &agent = fleet->agent(device);
        monitor.writeDatagram(RequestFrame::build(command, argument), agent.localAddress(), agent.localPort());
    }

    // Sends a request and returns the device's next datagram.
    std::optional<Received> ask(int device, quint8 command, quint8 argument)
    {
        request(device, command, argument);
        return receive();
    }

    // Waits until a condition about the fleet holds (a datagram was handled).
    template <typename Predicate>
    bool waitUntil(Predicate predicate)
    {
        return QTest::qWaitFor(predicate, 3000);
    }

    static QByteArray header(const QByteArray &mac, quint8 command, quint8 port, int length)
    {
        QByteArray h;
        h += '\x02';
        h += mac;
        h += static_cast<char>(command);
        h += static_cast<char>(port);
        h += static_cast<char>(length & 0xFF);
        h += static_cast<char>(length >> 8);
        return h;
    }
};
