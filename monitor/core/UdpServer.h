#pragma once

#include "monitor/core/DatagramSender.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

// The monitor's UDP server: listens on every local address on the server port,
// hands each datagram (up to 4096 bytes; a longer one is cut there) to a handler
// on the event loop, and sends requests from the same socket so their source port
// is the server port.
//
// It works on the socket directly and takes up to 64 datagrams per system call:
// a fleet's reports arrive in bursts, and reading them one call (or two, with a
// peek) at a time would cost more than handling them.
//
// The reader never runs inside itself: a handler that runs a nested event loop
// (a box waiting for the operator) would otherwise read the next batch into the
// buffers the outer batch is still handing out. While a batch is handed out the
// socket is not watched; what arrives meanwhile waits in its queue.
class UdpServer final : public QObject, public DatagramSender {
    Q_OBJECT
public:
    static constexpr int ReceiveBufferSize = 4096;
    static constexpr int Batch = 64;
    using Handler = std::function<void(const QByteArray &datagram, const QString &address, quint16 port)>;

    explicit UdpServer(QObject *parent = nullptr);
    ~UdpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Binds the port on the given IPv4 address (every address by default). False
    // with a reason when it cannot.
    bool open(quint16 port, QString *error, const QHostAddress &address = QHostAddress::AnyIPv4);
    void close();
    quint16 localPort() const;

    // Datagrams the system dropped because this socket's receive buffer was full,
    // since it was opened (the "drops" of /proc/self/net/udp); nothing when the
    // socket is closed or the system does not tell. Reads a file: not for the
    // datagram path.
    std::optional<quint64> receiveBufferDrops() const;

    bool isActive() const override;
    bool sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error) override;

private:
    void readPending();
    void readBatches();
    const QString &addressText(quint32 address);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<char> m_buffers;
    Handler m_handler;
    bool m_active = false;
    bool m_reading = false;
    quint32 m_lastSender = 0;
    QString m_lastSenderText;
};
