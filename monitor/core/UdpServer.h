#pragma once

#include "monitor/core/DatagramSender.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <functional>

// The monitor's UDP server: listens on every local address on the server port,
// hands each datagram (up to 4096 bytes) to a handler on the event loop, and
// sends requests from the same socket so their source port is the server port.
class UdpServer final : public QObject, public DatagramSender {
    Q_OBJECT
public:
    static constexpr int ReceiveBufferSize = 4096;
    using Handler = std::function<void(const QByteArray &datagram, const QString &address, quint16 port)>;

    explicit UdpServer(QObject *parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Binds the port on every local IPv4 address. False with a reason when it cannot.
    bool open(quint16 port, QString *error, const QHostAddress &address = QHostAddress::AnyIPv4);
    void close();
    quint16 localPort() const { return m_socket.localPort(); }

    bool isActive() const override;
    bool sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error) override;

private:
    void readPending();

    QUdpSocket m_socket;
    Handler m_handler;
    bool m_active = false;
    quint32 m_lastSender = 0;
    QString m_lastSenderText;
};
