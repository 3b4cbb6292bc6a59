/*
 * Drives one device's configuration read or write over a shared ToolSocket. startRead or
 * startWrite resets the state and broadcasts the request datagrams, and every datagram the socket
 * then delivers reaches takeDatagram. In a write only the apply answer counts. In a read the
 * network record fixes the port count, and port records are filed by index until checkComplete
 * finds every port present. After m_complete is set later datagrams are dropped, and finish
 * releases the socket, which the destructor also does.
 */
#include "tool/logic/ConfigurationExchange.h"

#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

ConfigurationExchange::ConfigurationExchange(ToolSocket &socket, const QString &macText, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_macText(macText)
    , m_mac(FieldCodec::macFromText(macText))
{
    // Every datagram from the socket is forwarded; filtering by device and record kind happens in
    // takeDatagram.
    connect(&m_socket, &ToolSocket::datagramReceived, this,
            [this](const QByteArray &datagram) { takeDatagram(datagram); });
}

ConfigurationExchange::~ConfigurationExchange()
{
    finish();
}

bool ConfigurationExchange::send(const QByteArray &datagram)
{
    // Each send activates the socket for this exchange before broadcasting; on either failure the
    // socket's error text is kept for error().
    if (!m_socket.activate(this)) {
        m_error = m_socket.errorString();
        return false;
    }
    m_socket.setBroadcastPermission(true);
    if (!m_socket.broadcast(datagram)) {
        m_error = m_socket.errorString();
        return false;
    }
    return true;
}

bool ConfigurationExchange::startRead()
{
    m_writing = false;
    m_complete = false;
    m_haveNetwork = false;
    m_operations.clear();
    m_serials.clear();
    m_read = SettingsFile{};
    m_refusedRecord.clear();
    m_refusal.clear();
    // One request per record kind; the loop stops at the first failed send, so later requests stay
    // unsent.
    for (char letter : {NetworkWrite, OperationWrite, SerialWrite}) {
        if (!send(MacRequest{letter, m_macText}.build()))
            return false;
    }
    return true;
}

bool ConfigurationExchange::startWrite(const SettingsFile &configuration)
{
    m_writing = true;
    m_complete = false;
    // The copy takes this exchange's MAC, so the records address this device whatever MAC the
    // given settings hold.
    SettingsFile target = configuration;
    target.setMac(m_macText);
    QByteArrayList datagrams;
    try {
        datagrams = target.buildRecords();
    } catch (const CodecError &e) {
        m_error = e.text();
        return false;
    }
    // The apply request is appended after every record, so it is the last datagram sent.
    datagrams << MacRequest{Apply, m_macText}.build();
    for (const QByteArray &datagram : datagrams) {
        if (!send(datagram))
            return false;
    }
    return true;
}

namespace {
// Files a port record under its port index; false when it is shorter than its layout.
template <typename Record>
bool takePortRecord(const QByteArray &datagram, char writeLetter, QList<Record> &records, QSet<int> &received)
{
    Record record;
    if (!Record::read(datagram, record))
        return false;
    record.letter = writeLetter;
    // Grows the list until the index fits: port index 3 in a list of 2 resizes it to 4, and index
    // 2 keeps a default record until its own arrives.
    if (records.size() <= record.portIndex)
        records.resize(record.portIndex + 1);
    records[record.portIndex] = record;
    received.insert(record.portIndex);
    return true;
}
} // namespace

void ConfigurationExchange::takeDatagram(const QByteArray &datagram)
{
    const auto letter = ReceiveRule::forConfigureDialog(datagram, m_mac);
    // Datagrams ReceiveRule does not accept for this MAC, and any arriving after completion, are
    // dropped.
    if (!letter || m_complete)
        return;
    if (m_writing) {
        if (*letter == ApplyAnswer && MacRequest::read(datagram)) {
            m_complete = true;
            emit completed();
        }
        return;
    }
    try {
        if (*letter == NetworkAnswer) {
            const auto record = NetworkRecord::read(datagram);
            if (!record)
                return;
            m_read.network = *record;
            m_read.network.letter = NetworkWrite;
            m_haveNetwork = true;
            const int ports = record->portCount;
            // The lists take the reported port count as their length; port records already filed
            // at lower indexes keep their place.
            m_read.operations.resize(ports);
            m_read.serials.resize(ports);
            // Records that came before the network record and fit the port count stay.
            m_operations.removeIf([ports](int i) { return i >= ports; });
            m_serials.removeIf([ports](int i) { return i >= ports; });
        } else if (*letter == OperationAnswer) {
            if (!takePortRecord(datagram, OperationWrite, m_read.operations, m_operations))
                return;
        } else if (*letter == SerialAnswer) {
            if (!takePortRecord(datagram, SerialWrite, m_read.serials, m_serials))
                return;
        }
    } catch (const CodecError &e) {
        // Only port records throw, once their length and port index have been read.
        if (m_refusal.isEmpty()) {
            // Byte 8 of the datagram is taken as the port index and shown counted from 1, so index
            // 1 reads "port 2".
            m_refusedRecord = QStringLiteral("%1 record of port %2")
                                  .arg(*letter == OperationAnswer ? "operation" : "serial")
                                  .arg(quint8(datagram[8]) + 1);
            m_refusal = e.text();
        }
        emit recordRefused(e.text());
        return;
    }
    checkComplete();
}

void ConfigurationExchange::checkComplete()
{
    if (!m_haveNetwork)
        return;
    // Completion needs the network record and, for every port from 0 to portCount-1, both an
    // operation and a serial record; with a port count of 0 the network record alone completes.
    for (int i = 0; i < m_read.network.portCount; ++i) {
        if (!m_operations.contains(i) || !m_serials.contains(i))
            return;
    }
    // Drops entries that takePortRecord filed at indexes at or beyond the port count after the
    // network record arrived.
    m_read.operations.resize(m_read.network.portCount);
    m_read.serials.resize(m_read.network.portCount);
    m_complete = true;
    emit completed();
}

QStringList ConfigurationExchange::missing() const
{
    if (m_complete)
        return {};
    // A write waits for nothing but the apply answer.
    if (m_writing)
        return {"apply answer"};
    QStringList missing;
    // Before the network record the port count is unknown, so port records are named only by kind,
    // and only when none of that kind has arrived.
    if (!m_haveNetwork) {
        missing << "network record";
        if (m_operations.isEmpty())
            missing << "operation records";
        if (m_serials.isEmpty())
            missing << "serial records";
        return missing;
    }
    for (int i = 0; i < m_read.network.portCount; ++i) {
        if (!m_operations.contains(i))
            missing << QStringLiteral("operation record of port %1").arg(i + 1);
    }
    for (int i = 0; i < m_read.network.portCount; ++i) {
        if (!m_serials.contains(i))
            missing << QStringLiteral("serial record of port %1").arg(i + 1);
    }
    return missing;
}

void ConfigurationExchange::finish()
{
    m_socket.deactivate(this);
}
