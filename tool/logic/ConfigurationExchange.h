#pragma once

#include "tool/protocol/SettingsFile.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class ToolSocket;

// Reading and writing one device's whole configuration without a window, on the tool
// socket (held for as long as the exchange runs):
// - read: the three read requests, then the network record and one operation and one
//   serial record per port, collected in any order; records of ports beyond the port
//   count and records of other devices are ignored.
// - write: the network record, the operation and serial records of every port and the
//   apply request (or only some of the groups, then the apply request), then the apply
//   answer of that device.
// Besides, every record and apply answer of the device that arrives while the exchange
// holds the port is announced as it comes, whatever the exchange is doing, so a window
// can show it. An exchange that let go of the port takes nothing, even while another
// user keeps the port open.
class ConfigurationExchange : public QObject {
    Q_OBJECT
public:
    // The groups of records a write sends.
    enum Group { NetworkGroup = 0x1, OperationGroup = 0x2, SerialGroup = 0x4 };
    Q_DECLARE_FLAGS(Groups, Group)
    static constexpr Groups AllGroups = Groups(NetworkGroup | OperationGroup | SerialGroup);

    // Throws CodecError when `macText` is not a MAC address.
    ConfigurationExchange(ToolSocket &socket, const QString &macText, QObject *parent = nullptr);
    ~ConfigurationExchange() override;

    // Messages go to this address alone instead of the broadcast address, and only
    // datagrams from it are taken (a roll-out to many devices at once); null: broadcast.
    void setDeviceAddress(const QHostAddress &address) { m_address = address; }

    // Sends the read requests; false with error() when the socket cannot listen or send.
    bool startRead();
    // Writes `configuration` to the device (whatever MAC it holds) and asks it to apply;
    // false with error() when a record cannot be built or sent (nothing after it is sent).
    bool startWrite(const SettingsFile &configuration);
    // The same for some groups only: the network record, then the operation records of
    // ports 0 to port count - 1, then their serial records, each when its group is
    // given, then the apply request. Every record is built before the first is sent, so
    // a field that is not a number sends nothing.
    bool startWrite(const SettingsFile &configuration, Groups groups);

    bool isComplete() const { return m_complete; }
    // The configuration read so far (network record and every port's records once complete).
    const SettingsFile &configuration() const { return m_read; }
    // What is still missing, for the operator ("network record", "serial record of port 2").
    QStringList missing() const;
    QString error() const { return m_error; }
    // The first record of a read that could not be taken ("operation record of port 2")
    // and why ("List index out of bounds (13)"); empty while there is none. Such a read
    // never completes: the device holds a value the tool cannot show.
    QString refusedRecord() const { return m_refusedRecord; }
    QString refusal() const { return m_refusal; }

    // One datagram from the socket, and where it came from.
    void takeDatagram(const QByteArray &datagram, const QHostAddress &sender = QHostAddress());
    // Lets go of the socket.
    void finish();

signals:
    void completed();
    // A record the tool cannot read ("List index out of bounds (13)"), at once, while reading.
    void recordRefused(const QString &message);

    // Each record and answer of the device as it arrives. A port record whose read stopped
    // at a choice byte beyond its list comes with the reason (`refusal`) and holds the
    // values read before that byte; a whole record comes with an empty refusal.
    void networkRecordArrived(const NetworkRecord &record);
    void operationRecordArrived(const PortOperationRecord &record, const QString &refusal);
    void serialRecordArrived(const PortSerialRecord &record, const QString &refusal);
    void applyAnswerArrived();

private:
    bool send(const QByteArray &datagram);
    void collectNetwork(const NetworkRecord &record);
    void checkComplete();

    ToolSocket &m_socket;
    QString m_macText;
    QByteArray m_mac;
    QHostAddress m_address;
    bool m_writing = false;
    bool m_haveNetwork = false;
    QSet<int> m_operations;
    QSet<int> m_serials;
    SettingsFile m_read;
    bool m_complete = false;
    QString m_error;
    QString m_refusedRecord;
    QString m_refusal;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ConfigurationExchange::Groups)
