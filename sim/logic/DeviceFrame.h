#pragma once

#include <QByteArray>

#include <optional>

// Commands a device sends to the monitor, and the monitor's requests to it.
namespace DeviceCommand {
constexpr quint8 DeviceInfo = 0x10;
constexpr quint8 PortConfig = 0x11;
constexpr quint8 ScopeStart = 0x20;
constexpr quint8 ScopeStop = 0x21;
constexpr quint8 PortStatus = 0x30; // from the monitor: port reset
constexpr quint8 CountersCleared = 0x40;
constexpr quint8 ScopeReceived = 0x70;
constexpr quint8 ScopeSent = 0x71;
constexpr quint8 PortCounters = 0x72;
constexpr quint8 Alive = 0x88;
constexpr quint8 Reboot = 0x99;
constexpr quint8 Start = 0xFF;
} // namespace DeviceCommand

// A frame from a device to the monitor: STX, six MAC bytes, command, port,
// 16-bit little-endian payload length, payload, ETX.
struct DeviceFrame {
    static constexpr char Stx = 0x02;
    static constexpr char Etx = 0x03;
    static constexpr int HeaderSize = 11;
    static constexpr int MaxPayload = 0xFFFF;

    QByteArray mac; // six bytes
    quint8 command = 0;
    quint8 port = 0;
    QByteArray payload;

    // Payloads longer than 65535 bytes are a programming error.
    static QByteArray build(const QByteArray &mac, quint8 command, quint8 port, const QByteArray &payload = {});
    // Strict reading (start and end bytes, length matching the datagram); tests and
    // tools use it to check what a device sent.
    static std::optional<DeviceFrame> parse(const QByteArray &datagram);
};
