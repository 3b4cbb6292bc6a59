#pragma once

#include <QHostAddress>
#include <QString>

#include <vector>

// Everything the simulated fleet is started with. Devices are picked by their
// 1-based index (device n binds 127.0.1.n) or by their MAC text.
struct FleetOptions {
    static constexpr int MaxDevices = 200;

    struct DeviceFault {
        QString device; // index or MAC
        int afterMs = 0;
    };
    // How a device's firmware receiver misbehaves.
    struct FirmwareFault {
        enum class Kind { SilentAtBlock, RefuseBlock, RefuseEnd, CompleteAfter };
        QString device; // index or MAC
        Kind kind = Kind::RefuseEnd;
        qint64 value = 0; // the block number, or for CompleteAfter the delay in ms
    };
    struct PortCount {
        QString device; // index or MAC
        int ports = 0;  // 0 to 16
    };
    // A text a device holds instead of its lineup's: its name, or one port's alias.
    struct DeviceText {
        QString device; // index or MAC
        int port = 0;   // 1-based, for an alias
        QByteArray bytes;
    };
    struct DropShare {
        QString device; // empty: every device
        double share = 0.0;
    };

    int deviceCount = 8;
    QHostAddress monitorAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 monitorPort = 4000;
    bool sameAddress = false; // all devices on 127.0.0.1, each on its own port
    quint16 devicePort = 0;   // 0: any free port
    int reportIntervalMs = 2000;
    int infoIntervalMs = 60000;
    int scopeIntervalMs = 250;
    int scopeRate = 0; // scope datagrams a second per running scope port; 0: --scope-interval
    int rebootMs = 5000;
    int tickMs = 50;
    std::vector<DeviceFault> silentAfter;
    std::vector<DeviceFault> restartAfter;
    std::vector<DropShare> drops;
    std::vector<PortCount> portCounts; // instead of the lineup's port count
    std::vector<QString> badChoices;   // devices that answer a choice byte beyond its list
    std::vector<QString> repeatedAnswers; // devices that send every answer to the tool twice
    std::vector<DeviceText> names;        // device names, control characters and all
    std::vector<DeviceText> aliases;      // port aliases, UTF-8 or not
    std::vector<FirmwareFault> firmwareFaults;
    quint32 seed = 1;
    bool verbose = false;
    // Where the configuration tool's responder listens (loopback only).
    QHostAddress toolBind = QHostAddress(QStringLiteral("127.0.0.2"));
    quint16 toolPort = 2057;
};
