#pragma once

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QUdpSocket>

class Fleet;
class SimDevice;

// The device side of the configuration tool's protocol, for the whole fleet on one
// loopback socket: a search is answered by every running device (one announcement
// each), every other message only by the device whose MAC it carries. Answers go back
// to the sender's address and port.
class ToolAgent : public QObject {
    Q_OBJECT
public:
    struct Statistics {
        int searches = 0;
        int answers = 0;
        int malformed = 0; // no STX..ETX frame, short, or a field the device cannot take
        int unknown = 0;   // a letter it does not know, or no device with that MAC
    };

    ToolAgent(Fleet &fleet, QObject *parent = nullptr);

    // Binds the tool port on a loopback address; false with a reason otherwise.
    bool open(const QHostAddress &address, quint16 port, QString *error);
    quint16 localPort() const { return m_socket.localPort(); }

    // One datagram from the tool; the answers go to `sender`:`senderPort`.
    void handleDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);

    const Statistics &statistics() const { return m_statistics; }

signals:
    void logLine(const QString &line);

private:
    struct FirmwareTransfer {
        quint64 nextBlock = 0;
        quint64 bytes = 0;
        quint32 checksum = 0xFFFFFFFFu;
    };

    void readPending();
    int deviceByMac(const QByteArray &mac) const; // 1-based; 0 when none answers
    bool isRunning(int index) const;
    void answer(const QByteArray &datagram);
    void announce(SimDevice &device);
    void setAddress(SimDevice &device, const QByteArray &datagram);
    void readRequest(SimDevice &device, char letter);
    void writeNetwork(SimDevice &device, const QByteArray &datagram);
    void writeOperation(SimDevice &device, const QByteArray &datagram);
    void writeSerial(SimDevice &device, const QByteArray &datagram);
    void firmware(int index, SimDevice &device, const QByteArray &datagram);

    Fleet &m_fleet;
    QUdpSocket m_socket;
    QHostAddress m_replyAddress;
    quint16 m_replyPort = 0;
    QMap<int, FirmwareTransfer> m_transfers;
    Statistics m_statistics;
};
