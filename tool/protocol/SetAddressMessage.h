#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Sets a device's addresses and name in one 57-byte message, addressed by MAC.
struct SetAddressMessage {
    QString macText;
    QString ip;
    QString gateway;
    QString mask;
    QString corvanelIp;
    QString name;

    // Throws CodecError "'x' is not a valid integer value" on an address part that is not a
    // number, and on a name longer than its 32 bytes.
    QByteArray build() const;
    // For a device: no value when shorter than the layout or not an 'S' message.
    static std::optional<SetAddressMessage> read(const QByteArray &datagram);

    bool operator==(const SetAddressMessage &) const = default;
};
