#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A firmware block (kind 0x00, 1 to 128 data bytes) or the firmware end message
// (kind 0x01, no data): a 39-byte header, the data, ETX.
struct FirmwareMessage {
    enum Kind : quint8 { Block = 0x00, End = 0x01 };

    QString macText;
    quint64 blockNumber = 0; // for the end message: the number of blocks sent
    Kind kind = Block;
    quint64 count = 0;       // data bytes of the block, or the file size
    quint32 checksum = 0xFFFFFFFFu;
    QByteArray data;

    static FirmwareMessage block(const QString &macText, quint64 blockNumber, const QByteArray &data, quint32 checksum);
    static FirmwareMessage end(const QString &macText, quint64 blocksSent, quint64 fileSize, quint32 checksum);

    QByteArray build() const;
    // For a device: no value when the header is short, a decimal field is not a number,
    // or a block's data is not the length its count field says.
    static std::optional<FirmwareMessage> read(const QByteArray &datagram);

    bool operator==(const FirmwareMessage &) const = default;
};
