#pragma once

#include "tool/logic/ToolNetworkOptions.h"

#include <QObject>
#include <QSet>
#include <QUdpSocket>

// The tool socket: bound to the tool port when active, sending to the tool port of the
// broadcast address or of one device. Datagrams arrive on the event loop of the thread
// that owns it (the GUI thread), one signal per datagram.
//
// The tool has one such socket for everything: the main window's search and firmware
// transfer and the configure dialog all share it, so they never fight over the tool port.
// Each user holds the port while it needs it (activate with its own holder key) and
// lets go (deactivate with the same key); the port closes only when nobody holds it, so
// a search that ends never cuts off an open configure dialog. Every user is connected to
// datagramReceived and takes the letters its receive rule names, ignoring the rest.
class ToolSocket : public QObject {
    Q_OBJECT
public:
    explicit ToolSocket(const ToolNetworkOptions &options, QObject *parent = nullptr);

    const ToolNetworkOptions &options() const { return m_options; }

    // Binds the tool port for `holder` (nullptr: the socket's owner, the main window),
    // exclusively: false (with errorString(), "UDP port 2057 is in use by another
    // program") when any other socket holds it, shared or not.
    bool activate(const void *holder = nullptr);
    // Lets go of the holder's hold; the port closes when no holder is left.
    void deactivate(const void *holder = nullptr);
    bool isActive() const;
    bool isHeldBy(const void *holder) const { return m_holders.contains(holder); }
    QString errorString() const { return m_error; }

    void setBroadcastPermission(bool on) { m_broadcastPermission = on; }
    bool broadcastPermission() const { return m_broadcastPermission; }

    // To the broadcast address; refused while broadcast permission is off.
    bool broadcast(const QByteArray &datagram);
    // To one address (the search by IP).
    bool sendTo(const QHostAddress &address, const QByteArray &datagram);

signals:
    void datagramReceived(const QByteArray &datagram, const QHostAddress &sender);

private:
    void readPending();
    bool send(const QHostAddress &address, const QByteArray &datagram);

    ToolNetworkOptions m_options;
    QUdpSocket m_socket;
    QSet<const void *> m_holders;
    bool m_broadcastPermission = false;
    QString m_error;
};
