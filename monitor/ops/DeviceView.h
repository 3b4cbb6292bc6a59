#pragma once

#include "monitor/core/PortCounters.h"
#include "monitor/ops/FleetView.h"

#include <array>
#include <optional>
#include <vector>

class Engine;
class PortRates;

// One device with its ports as its page shows it: per port the state, protocol,
// the five counters and the reset count as the statistics window shows them (the
// device's own values from DeviceDetail.ini, 0 when none was reported), and the
// bytes per second over the last reports.
struct DeviceView {
    struct Port {
        int number = 0;
        PortState state = PortState::Unknown;
        QString protocol;
        // Transmit and receive bytes, parity, framing and overrun errors; nothing for
        // a stored value that is not a number.
        std::array<std::optional<quint64>, PortCounters::Count> counters{};
        std::optional<quint64> resets;
        std::optional<double> transmitRate;
        std::optional<double> receiveRate;
    };

    QDateTime now;
    FleetDevice device;
    std::vector<Port> ports;
    int rateWindowSeconds = 0;

    // Nothing when the table has no device with this MAC text.
    static std::optional<DeviceView> gather(const Engine &engine, const PortRates &rates, const QString &mac);
};
