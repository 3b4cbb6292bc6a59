#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A device's answer to a search request (85 bytes), all fields as texts.
struct DeviceAnnouncement {
    QString macText;    // "00-1A-2B-3C-4D-5E"
    QString ip;
    QString gateway;
    QString mask;
    QString name;
    QString corvanelIp;
    QString version;    // 8 ASCII bytes
    QString model;      // 20 ASCII bytes

    // A device builds it; throws CodecError on an address that is not a number.
    QByteArray build() const;
    // No value when the datagram is shorter than the layout or not a 'g' announcement.
    static std::optional<DeviceAnnouncement> read(const QByteArray &datagram);

    bool operator==(const DeviceAnnouncement &) const = default;
};
