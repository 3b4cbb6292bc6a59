#pragma once

#include "monitor/core/PortCounters.h"

#include <QString>

#include <array>

// The DeviceDetail.ini keys of ports 1 to 16, made once: "PORT_LED_03",
// "PORT_03_PROTOCOL", "PORT_COUNT_TX_03", ... Index 0 is unused.
struct PortKeys {
    static constexpr int Ports = 16;
    std::array<QString, Ports + 1> number;   // "01" to "16"
    std::array<QString, Ports + 1> led;      // PORT_LED_nn
    std::array<QString, Ports + 1> protocol; // PORT_nn_PROTOCOL
    std::array<std::array<QString, PortCounters::Count>, Ports + 1> counter; // PORT_COUNT_TX/RX/PE/FE/OE_nn
    std::array<QString, Ports + 1> resets;   // PORT_COUNT_RS_nn

    static const PortKeys &instance();

private:
    PortKeys();
};
