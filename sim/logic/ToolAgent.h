#pragma once

#include "sim/logic/FleetOptions.h"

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

    // Makes devices' firmware receivers misbehave; false with a reason for an unknown device.
    bool setFirmwareFaults(const std::vector<FleetOptions::FirmwareFault> &faults, QString *error);

    // The version a device announces after a successful upgrade: the last number of
    // its version one higher ("2.4.1" becomes "2.4.2").
    static QString nextVersion(const QString &version);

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

    struct FirmwareBehaviour {
        QList<quint64> silentAt;
        QList<quint64> refuse;
        bool refuseEnd = false;
        int completeAfterMs = 0;
    };

    void readPending();
    int deviceByMac(const QByteArray &mac) const; // 1-based; 0 when none answers
    bool isRunning(int index) const;
    void answer(const QByteArray &datagram);
    void answerTo(const QByteArray &datagram, const QHostAddress &address, quint16 port);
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
    QMap<int, FirmwareBehaviour> m_firmwareFaults;
    Statistics m_statistics;
};
