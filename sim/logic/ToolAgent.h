#pragma once

#include "sim/logic/FleetOptions.h"

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QUdpSocket>

#include "sim/logic/SimNetwork.h"
#include "sim/logic/SimPort.h"

#include <memory>
#include <optional>
#include <vector>

class Fleet;
class SimDevice;

// The device side of the configuration tool's protocol. On the fleet's loopback socket a
// search is answered by every running device (one announcement each); each device also
// listens on its own loopback address, where a search finds only that device. Every other
// message is taken only by the device whose MAC it carries (on a device's own address,
// only when that is its MAC). Configuration writes ('N',
// 'O', 'U') are staged and take effect with the apply request, as on a real device.
// Answers go back to the sender's address and port, and each device's drop share loses
// some of them.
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
    // Binds `port` on each device's own loopback address (the one its monitor agent uses),
    // skipping the devices that share 127.0.0.1; false with the first reason when an address
    // could not be bound (the others listen all the same).
    bool openDeviceAddresses(quint16 port, QString *error);

    // Makes devices' firmware receivers misbehave; false with a reason for an unknown device.
    bool setFirmwareFaults(const std::vector<FleetOptions::FirmwareFault> &faults, QString *error);

    // The version a device announces after a successful upgrade: the last number of
    // its version one higher ("2.4.1" becomes "2.4.2").
    static QString nextVersion(const QString &version);

    // One datagram from the tool; the answers go to `sender`:`senderPort`.
    void handleDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    // The same for a datagram that came to device `index`'s own address: a search is
    // answered by that device alone.
    void handleDeviceDatagram(int index, const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);

    // Whether a device holds written records that no apply request has committed yet.
    bool hasStagedWrites(int index) const { return m_staged.contains(index); }

    const Statistics &statistics() const { return m_statistics; }

signals:
    void logLine(const QString &line);

private:
    // Records written since the last apply request, committed by the next one.
    struct Staged {
        std::optional<SimNetwork> network;
        std::optional<QString> name;
        QMap<int, SimPort> ports; // by port number
    };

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

    void readPending(QUdpSocket &socket, int deviceIndex);
    void handle(int onlyDevice, const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    int deviceByMac(const QByteArray &mac) const; // 1-based; 0 when none answers
    bool isRunning(int index) const;
    void answer(int index, const QByteArray &datagram);
    void answerTo(int index, const QByteArray &datagram, QUdpSocket &socket, const QHostAddress &address,
                  quint16 port);
    void announce(int index);
    void setAddress(SimDevice &device, const QByteArray &datagram);
    void readRequest(int index, char letter);
    void writeNetwork(int index, const QByteArray &datagram);
    void writeOperation(int index, const QByteArray &datagram);
    void writeSerial(int index, const QByteArray &datagram);
    void commit(int index);
    SimPort stagedPort(int index, int number);
    void firmware(int index, SimDevice &device, const QByteArray &datagram);

    Fleet &m_fleet;
    QUdpSocket m_socket;
    std::vector<std::unique_ptr<QUdpSocket>> m_deviceSockets;
    QUdpSocket *m_replySocket = &m_socket;
    QHostAddress m_replyAddress;
    quint16 m_replyPort = 0;
    QMap<int, FirmwareTransfer> m_transfers;
    QMap<int, FirmwareBehaviour> m_firmwareFaults;
    QMap<int, Staged> m_staged;
    Statistics m_statistics;
};
