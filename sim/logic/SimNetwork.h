#pragma once

#include <QString>

// The network side of a simulated device's configuration, as its device-info
// report and the configuration tool show it. Choices are positions in their option
// lists; services are on or off.
struct SimNetwork {
    int networkType = 0; // "Static IP"
    QString ip;
    QString mask = QStringLiteral("255.0.0.0");
    QString gateway = QStringLiteral("127.0.0.1");
    QString dns = QStringLiteral("127.0.0.1");
    QString ntp = QStringLiteral("127.0.0.1");
    bool ddns = false;
    QString corvanelIp = QStringLiteral("127.0.0.1");
    quint16 corvanelPort = 4000;
    bool snmp = true;
    bool telnet = true;
    bool ssh = false;
    bool ftp = false;
    bool web = true;
    bool lanPortPresent = false;
    int bridge = 1; // "Disable"
    QString lanIp = QStringLiteral("0.0.0.0");
    QString lanMask = QStringLiteral("0.0.0.0");
    quint8 deviceByte = 0;
};
