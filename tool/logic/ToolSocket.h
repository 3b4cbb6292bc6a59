#pragma once

#include "tool/logic/ToolNetworkOptions.h"

#include <QObject>
#include <QUdpSocket>

// A tool socket: bound to the tool port when active, sending to the tool port of the
// broadcast address or of one device. Datagrams arrive on the event loop of the thread
// that owns it (the GUI thread), one signal per datagram.
class ToolSocket : public QObject {
    Q_OBJECT
public:
    explicit ToolSocket(const ToolNetworkOptions &options, QObject *parent = nullptr);

    const ToolNetworkOptions &options() const { return m_options; }

    // Binds the tool port; false (with errorString()) when it is taken.
    bool activate();
    void deactivate();
    bool isActive() const;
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
    bool m_broadcastPermission = false;
    QString m_error;
};
