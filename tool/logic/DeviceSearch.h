#pragma once

#include "tool/protocol/DeviceAnnouncement.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

class ToolSocket;

// One search without a window: sends the search request (broadcast, or to one address)
// and collects the devices that announce themselves, one entry per MAC address.
class DeviceSearch : public QObject {
    Q_OBJECT
public:
    explicit DeviceSearch(ToolSocket &socket, QObject *parent = nullptr);

    // Clears the list, activates the socket and sends the request; false when the
    // socket cannot listen or send (the reason in the socket's errorString()).
    bool start(const std::optional<QHostAddress> &address = std::nullopt);
    // Takes one datagram through the receive rule; a repeated MAC address is dropped
    // (looked up in a set, so a flood of new devices costs the same per device).
    void takeDatagram(const QByteArray &datagram);
    // Forgets the devices found so far: the next announcement of each is new again.
    void clear();
    // Ends the search: the socket stops listening.
    void finish();

    const QList<DeviceAnnouncement> &devices() const { return m_devices; }

    // One tab-separated line: model, MAC, version, name, IP, mask, gateway, Corvanel IP.
    static QString line(const DeviceAnnouncement &device);

signals:
    void deviceFound(const DeviceAnnouncement &device);

private:
    ToolSocket &m_socket;
    QList<DeviceAnnouncement> m_devices;
    QSet<QString> m_knownMacs;
};
