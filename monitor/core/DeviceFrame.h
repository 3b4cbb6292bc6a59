#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A datagram from a device, decoded into the text forms the monitor logs and stores:
// STX, six MAC bytes, command, port, 16-bit little-endian length, payload, ETX.
// Start and end bytes are not checked; the handlers rely on neither.
struct DeviceFrame {
    static constexpr int HeaderSize = 11;
    static constexpr int CounterCount = 5; // bytes sent, received, parity, framing, overrun

    QString mac;         // 12 upper-case hex characters
    QString command;     // two upper-case hex characters, "10", "88", "FF"
    QString port;        // two upper-case hex characters, "00" to "10"
    int length = 0;      // the declared payload length
    QByteArray payload;  // at most `length` bytes from offset 11, fewer when the datagram ends earlier
    QString payloadText; // the bytes as 8-bit text for commands 10 and 11, else upper-case hex
    quint8 commandByte = 0;
    quint8 portByte = 0;

    // Nothing for a datagram shorter than the header; the caller counts it as dropped.
    static std::optional<DeviceFrame> decode(const QByteArray &datagram);
    // The MAC text of any datagram long enough to carry all six MAC bytes, whatever
    // follows them; nothing for a shorter one.
    static std::optional<QString> macOf(const QByteArray &datagram);

    // Counter `index` (0 to 4) of a port counters payload, little-endian 32 bits;
    // nothing when the payload is too short or the index out of range.
    static std::optional<quint32> counter(const QByteArray &payload, int index);
};
