#pragma once

#include "tool/protocol/SettingsFile.h"

// A device's whole configuration with two ports, as the settings file tests and the
// settings fuzz seeds both start from it.
inline SettingsFile twoPortSettings(const QString &mac)
{
    SettingsFile f;
    f.network.macText = mac;
    f.network.ip = "10.0.0.7";
    f.network.gateway = "10.0.0.1";
    f.network.mask = "255.0.0.0";
    f.network.dns = "10.0.0.1";
    f.network.name = "Dock";
    f.network.corvanelIp = "10.0.0.2";
    f.network.corvanelPort = "4000";
    f.network.bridge = 0;
    f.network.lanIp = "0.0.0.0";
    f.network.lanMask = "0.0.0.0";
    f.network.portCount = 2;
    f.network.deviceByte = 0x77;
    for (int port = 0; port < 2; ++port) {
        f.operations.append(PortOperationRecord{'O', mac, port, "TCP_Server", QString::number(4001 + port),
                                                QStringLiteral("P%1").arg(port), "Data", "10.0.0.9", "0", "30", "5",
                                                port == 1});
        f.serials.append(PortSerialRecord{'U', mac, port, "RS232", "9600", "8", "1", "None", "RTS/CTS"});
    }
    return f;
}
