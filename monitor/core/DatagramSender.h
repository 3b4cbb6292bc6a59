#pragma once

#include <QByteArray>
#include <QString>

// The monitor's UDP server socket as the sender sees it: requests leave from it,
// so their source port is the server port.
class DatagramSender {
public:
    virtual ~DatagramSender() = default;
    virtual bool isActive() const = 0;
    // Sends one datagram; false (with a reason) when it could not be sent.
    virtual bool sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error) = 0;
};
