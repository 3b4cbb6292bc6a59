#pragma once

#include "common/fakes/FakeClock.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/ToolAgent.h"
#include "tool/logic/ToolNetworkOptions.h"

#include <QUdpSocket>

#include <memory>

// A simulated fleet in the test's own process: its responder on 127.0.0.2 and the tool's
// options for 127.0.0.1, on a port free on both; with `ownAddresses`, each device also
// answers on its own address 127.0.1.N.
struct InProcessFleet {
    FakeClock clock;
    QUdpSocket monitor;
    std::unique_ptr<Fleet> fleet;
    std::unique_ptr<ToolAgent> agent;
    ToolNetworkOptions tool;

    // An empty text when it runs, else what went wrong.
    QString start(int devices, bool ownAddresses = false)
    {
        if (!monitor.bind(QHostAddress::LocalHost, 0))
            return "no port for the monitor's reports";
        FleetOptions options;
        options.deviceCount = devices;
        options.monitorPort = monitor.localPort();
        fleet = std::make_unique<Fleet>(options, clock);
        QString error;
        if (!fleet->start(&error))
            return error;
        agent = std::make_unique<ToolAgent>(*fleet);
        quint16 port = 0;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            QUdpSocket probe;
            if (probe.bind(QHostAddress("127.0.0.1"), 0) && agent->open(QHostAddress("127.0.0.2"), probe.localPort(), &error))
                port = probe.localPort();
        }
        if (port == 0)
            return error;
        if (ownAddresses && !agent->openDeviceAddresses(port, &error))
            return error;
        tool.bind = QHostAddress("127.0.0.1");
        tool.broadcast = QHostAddress("127.0.0.2");
        tool.port = port;
        return {};
    }
};
