#pragma once

#include "tool/logic/ToolNetworkOptions.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

// A device on loopback for tool tests: listens on 127.0.0.2 at a port that is free on
// both 127.0.0.1 (where the tool listens) and 127.0.0.2, and answers whoever wrote to it.
class FakeDevice {
public:
    FakeDevice()
    {
        for (int attempt = 0; attempt < 20 && !m_socket.isValid(); ++attempt) {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress("127.0.0.1"), 0))
                continue;
            const quint16 port = probe.localPort();
            if (m_socket.bind(QHostAddress("127.0.0.2"), port))
                m_port = port;
        }
    }

    bool isValid() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    // Options that make the tool listen on 127.0.0.1 and "broadcast" to this device.
    ToolNetworkOptions toolOptions() const
    {
        ToolNetworkOptions options;
        options.bind = QHostAddress("127.0.0.1");
        options.broadcast = QHostAddress("127.0.0.2");
        options.port = m_port;
        return options;
    }

    // The next datagram the tool sent; an invalid one when none comes within `ms`.
    QNetworkDatagram receive(int ms = 2000)
    {
        if (!m_socket.hasPendingDatagrams() && !m_socket.waitForReadyRead(ms))
            return {};
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        m_lastSender = datagram.senderAddress();
        m_lastSenderPort = quint16(datagram.senderPort());
        return datagram;
    }
    bool hasPending() { return m_socket.hasPendingDatagrams(); }
    // Every datagram queued now, with no wait. A tool in the test's own thread sends from
    // inside its handlers and loopback delivers at once, so once a handler has returned
    // this is all it sent; a blocking wait would let nothing more arrive.
    QList<QNetworkDatagram> queued()
    {
        QList<QNetworkDatagram> got;
        while (m_socket.hasPendingDatagrams())
            got << receive(0);
        return got;
    }

    // Answers the last sender at its port.
    void reply(const QByteArray &bytes)
    {
        m_socket.writeDatagram(bytes, m_lastSender, m_lastSenderPort);
    }

private:
    QUdpSocket m_socket;
    quint16 m_port = 0;
    QHostAddress m_lastSender;
    quint16 m_lastSenderPort = 0;
};
