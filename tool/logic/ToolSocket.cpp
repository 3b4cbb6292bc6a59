#include "tool/logic/ToolSocket.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QVariant>

#include <algorithm>

ToolSocket::ToolSocket(const ToolNetworkOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_socket(this)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ToolSocket::readPending);
    m_pendingCheck.setInterval(PendingCheckMs);
    connect(&m_pendingCheck, &QTimer::timeout, this, &ToolSocket::readPending);
}

bool ToolSocket::activate(const void *holder)
{
    if (isActive()) {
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
        m_socket.abort();
        return false;
    }
    // Room for a burst: every device of a large network answers a search at once, and the
    // window reads between its other work. The system may grant less.
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(ReceiveBufferBytes));
    m_error.clear();
    m_holders = {holder};
    m_pendingCheck.start();
    return true;
}

void ToolSocket::deactivate(const void *holder)
{
    m_holders.remove(holder);
    if (m_holders.isEmpty()) {
        m_pendingCheck.stop();
        m_socket.close();
    }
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
    if (m_socket.writeDatagram(datagram, address, m_options.port) != datagram.size()) {
        m_error = QStringLiteral("Cannot send to %1: %2").arg(address.toString(), m_socket.errorString());
        return false;
    }
    return true;
}

void ToolSocket::readPending()
{
    if (!m_batchQueued)
        readBatch();
}

void ToolSocket::setReadLimits(int datagrams, int milliseconds)
{
    m_readBatch = std::max(1, datagrams);
    m_readBudgetMs = std::max(1, milliseconds);
}

void ToolSocket::readBatch()
{
    m_batchQueued = false;
    QElapsedTimer spent;
    spent.start();
    for (int taken = 0; taken < m_readBatch && !spent.hasExpired(m_readBudgetMs); ++taken) {
        // A handler may have closed the port.
        if (!isActive() || !m_socket.hasPendingDatagrams())
            return;
        // Read with a bound, which spares asking the system for the size of every datagram
        // first: during a roll-out that is one system call in four.
        const QNetworkDatagram datagram = m_socket.receiveDatagram(MaxDatagramBytes);
        if (datagram.isValid())
            emit datagramReceived(datagram.data(), datagram.senderAddress());
    }
    // More are waiting: the rest after the event loop has had its turn.
    if (isActive() && m_socket.hasPendingDatagrams()) {
        m_batchQueued = true;
        QMetaObject::invokeMethod(this, &ToolSocket::readBatch, Qt::QueuedConnection);
    }
}
