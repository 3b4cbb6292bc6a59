#include "monitor/core/UdpServer.h"

#include <QNetworkDatagram>
#include <QVariant>

UdpServer::UdpServer(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpServer::readPending);
}

bool UdpServer::open(quint16 port, QString *error, const QHostAddress &address)
{
    close();
    if (!m_socket.bind(address, port, QUdpSocket::DontShareAddress)) {
        if (error)
            *error = m_socket.errorString();
        return false;
    }
    // A large kernel buffer rides out bursts while a file is being written.
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(8 * 1024 * 1024));
    m_active = true;
    return true;
}

void UdpServer::close()
{
    m_active = false;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.close();
}

bool UdpServer::isActive() const { return m_active; }

bool UdpServer::sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error)
{
    if (!m_active) {
        if (error)
            *error = QStringLiteral("server not active");
        return false;
    }
    const QHostAddress target(address);
    if (target.isNull()) {
        if (error)
            *error = QStringLiteral("invalid address <%1>").arg(address);
        return false;
    }
    if (m_socket.writeDatagram(bytes, target, port) != bytes.size()) {
        if (error)
            *error = m_socket.errorString();
        return false;
    }
    return true;
}

void UdpServer::readPending()
{
    char buffer[ReceiveBufferSize];
    QHostAddress sender;
    quint16 senderPort = 0;
    while (m_active && m_socket.hasPendingDatagrams()) {
        const qint64 size = m_socket.readDatagram(buffer, sizeof buffer, &sender, &senderPort);
        if (size < 0)
            break;
        if (m_handler) {
            // Addresses are kept as plain IPv4 text in the tables and logs; the
            // text of the last sender is kept, since datagrams come in runs.
            bool isV4 = false;
            const quint32 v4 = sender.toIPv4Address(&isV4);
            if (!isV4 || v4 != m_lastSender || m_lastSenderText.isEmpty()) {
                m_lastSender = isV4 ? v4 : 0;
                m_lastSenderText = isV4 ? QHostAddress(v4).toString() : QString();
            }
            m_handler(QByteArray(buffer, int(size)), isV4 ? m_lastSenderText : sender.toString(), senderPort);
        }
    }
}
