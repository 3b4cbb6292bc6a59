#pragma once

#include <QByteArray>

#include <optional>

// A request from the monitor: exactly four bytes, STX, command, argument, ETX.
struct RequestFrame {
    quint8 command = 0;
    quint8 argument = 0;

    static QByteArray build(quint8 command, quint8 argument);
    // Anything but four bytes framed by STX and ETX gives nothing.
    static std::optional<RequestFrame> parse(const QByteArray &datagram);
};
