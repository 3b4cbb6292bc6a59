#pragma once

#include "tool/protocol/SettingsFile.h"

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
//   apply request, then the apply answer of that device.
class ConfigurationExchange : public QObject {
    Q_OBJECT
public:
    ConfigurationExchange(ToolSocket &socket, const QString &macText, QObject *parent = nullptr);
    ~ConfigurationExchange() override;

    // Sends the read requests; false with error() when the socket cannot listen or send.
    bool startRead();
    // Writes `configuration` to the device (whatever MAC it holds) and asks it to apply;
    // false with error() when a record cannot be built or sent (nothing after it is sent).
    bool startWrite(const SettingsFile &configuration);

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

    // One datagram from the socket.
    void takeDatagram(const QByteArray &datagram);
    // Lets go of the socket.
    void finish();

signals:
    void completed();
    // A record the tool cannot read ("List index out of bounds (13)"), at once.
    void recordRefused(const QString &message);

private:
    bool send(const QByteArray &datagram);
    void checkComplete();

    ToolSocket &m_socket;
    QString m_macText;
    QByteArray m_mac;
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
