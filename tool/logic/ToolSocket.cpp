/*
 * Shares one UDP socket among users that each hold it under their own key. The first activate
 * binds the port exclusively, later ones only add their key, and the port closes when the last key
 * is removed. Sending binds on demand for the owner's key, and every pending datagram becomes one
 * signal.
 */
#include "tool/logic/ToolSocket.h"

#include <QNetworkDatagram>

ToolSocket::ToolSocket(const ToolNetworkOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ToolSocket::readPending);
}

bool ToolSocket::activate(const void *holder)
{
    if (isActive()) {
        // Holders are a set, not a count: activating twice with one key and deactivating once lets
        // go.
        m_holders.insert(holder);
        return true;
    }
    // Never shared: two programs on one port would take each other's answers (one
    // tool's upgrade reported by the other). A device simulator on the same machine
    // listens on another local address.
    if (!m_socket.bind(m_options.bind, m_options.port, QAbstractSocket::DontShareAddress)) {
        m_error = m_socket.error() == QAbstractSocket::AddressInUseError
                      ? QStringLiteral("UDP port %1 is in use by another program").arg(m_options.port)
                      : QStringLiteral("Cannot listen on %1 port %2: %3")
                            .arg(m_options.bind.toString())
                            .arg(m_options.port)
                            .arg(m_socket.errorString());
        // abort leaves the socket unbound, so isActive stays false and a later activate tries
        // again.
        m_socket.abort();
        return false;
    }
    m_error.clear();
    // A fresh bind starts a new set, dropping any keys from before the socket was closed.
    m_holders = {holder};
    return true;
}

void ToolSocket::deactivate(const void *holder)
{
    m_holders.remove(holder);
    if (m_holders.isEmpty())
        m_socket.close();
}

bool ToolSocket::isActive() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

bool ToolSocket::broadcast(const QByteArray &datagram)
{
    if (!m_broadcastPermission) {
        m_error = QStringLiteral("Broadcast is not permitted on this socket");
        return false;
    }
    return send(m_options.broadcast, datagram);
}

bool ToolSocket::sendTo(const QHostAddress &address, const QByteArray &datagram)
{
    return send(address, datagram);
}

bool ToolSocket::send(const QHostAddress &address, const QByteArray &datagram)
{
    // A send while nobody holds the port binds it for the owner, as before.
    if (!isActive() && !activate())
        return false;
    // A short write or -1 both count as failure.
    if (m_socket.writeDatagram(datagram, address, m_options.port) != datagram.size()) {
        m_error = QStringLiteral("Cannot send to %1: %2").arg(address.toString(), m_socket.errorString());
        return false;
    }
    return true;
}

void ToolSocket::readPending()
{
    // The whole queue is drained, since one readyRead may stand for several datagrams.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (datagram.isValid())
            emit datagramReceived(datagram.data(), datagram.senderAddress());
    }
}
