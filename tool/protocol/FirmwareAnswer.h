#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A device's answer to a firmware message: the block number it answers (offsets 8 to
// 15, decimal) and a status byte (offset 16, 0x00 = accepted). Nothing else is read.
struct FirmwareAnswer {
    std::optional<quint64> blockNumber; // no value when the field is not a decimal number
    quint8 status = 0;

    // Whether this answer refuses the block just sent: the same block number and a
    // status other than 0x00. An answer whose block number cannot be read refuses too.
    bool refuses(quint64 sentBlockNumber) const;

    // A device builds it (at least 18 bytes).
    static QByteArray build(const QString &macText, quint64 blockNumber, quint8 status);
    // No value when shorter than 18 bytes or not an 'f' answer.
    static std::optional<FirmwareAnswer> read(const QByteArray &datagram);
};
