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
    connect(&m_socket, &ToolSocket::datagramReceived, this,
            [this](const QByteArray &datagram, const QHostAddress &sender) { takeDatagram(datagram, sender); });
}

ConfigurationExchange::~ConfigurationExchange()
{
    finish();
}

bool ConfigurationExchange::send(const QByteArray &datagram)
{
    if (!m_socket.activate(this)) {
        m_error = m_socket.errorString();
        return false;
    }
    bool sent = false;
    if (m_address.isNull()) {
        m_socket.setBroadcastPermission(true);
        sent = m_socket.broadcast(datagram);
    } else {
        sent = m_socket.sendTo(m_address, datagram);
    }
    if (!sent) {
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
    for (char letter : {NetworkWrite, OperationWrite, SerialWrite}) {
        if (!send(MacRequest{letter, m_macText}.build()))
            return false;
    }
    return true;
}

bool ConfigurationExchange::startWrite(const SettingsFile &configuration)
{
    return startWrite(configuration, AllGroups);
}

bool ConfigurationExchange::startWrite(const SettingsFile &configuration, Groups groups)
{
    m_writing = true;
    m_complete = false;
    SettingsFile target = configuration;
    target.setMac(m_macText);
    QByteArrayList datagrams;
    try {
        const QByteArrayList records = target.buildRecords();
        const int ports = target.network.portCount;
        // In file order: the network record, the operation records, the serial records.
        for (int i = 0; i < records.size(); ++i) {
            const Group group = i == 0 ? NetworkGroup : i <= ports ? OperationGroup : SerialGroup;
            if (groups.testFlag(group))
                datagrams << records[i];
        }
    } catch (const CodecError &e) {
        m_error = e.text();
        return false;
    }
    datagrams << MacRequest{Apply, m_macText}.build();
    for (const QByteArray &datagram : datagrams) {
        if (!send(datagram))
            return false;
    }
    return true;
}

namespace {
// Reads a port record; a choice byte beyond its list leaves the values read before it
// and the reason in `refusal`. False when the record is shorter than its layout.
template <typename Record>
bool readPortRecord(const QByteArray &datagram, Record &record, QString &refusal)
{
    try {
        return Record::read(datagram, record);
    } catch (const CodecError &e) {
        refusal = e.text();
        return true;
    }
}

// Files a port record under its port index.
template <typename Record>
void filePortRecord(Record record, char writeLetter, QList<Record> &records, QSet<int> &received)
{
    record.letter = writeLetter;
    if (records.size() <= record.portIndex)
        records.resize(record.portIndex + 1);
    records[record.portIndex] = record;
    received.insert(record.portIndex);
}
} // namespace

void ConfigurationExchange::takeDatagram(const QByteArray &datagram, const QHostAddress &sender)
{
    if (!m_socket.isHeldBy(this))
        return;
    if (!m_address.isNull() && !sender.isEqual(m_address, QHostAddress::TolerantConversion))
        return;
    const auto letter = ReceiveRule::forConfigureDialog(datagram, m_mac);
    if (!letter)
        return;
    // Records are collected only while reading, until the configuration is complete.
    const bool collecting = !m_writing && !m_complete;
    QString refusal;
    switch (*letter) {
    case NetworkAnswer: {
        const auto record = NetworkRecord::read(datagram);
        if (!record)
            return;
        emit networkRecordArrived(*record);
        if (!collecting)
            return;
        collectNetwork(*record);
        break;
    }
    case OperationAnswer: {
        PortOperationRecord record;
        if (!readPortRecord(datagram, record, refusal))
            return;
        emit operationRecordArrived(record, refusal);
        if (!collecting || !refusal.isEmpty())
            break;
        filePortRecord(record, OperationWrite, m_read.operations, m_operations);
        break;
    }
    case SerialAnswer: {
        PortSerialRecord record;
        if (!readPortRecord(datagram, record, refusal))
            return;
        emit serialRecordArrived(record, refusal);
        if (!collecting || !refusal.isEmpty())
            break;
        filePortRecord(record, SerialWrite, m_read.serials, m_serials);
        break;
    }
    case ApplyAnswer:
        if (!MacRequest::read(datagram))
            return;
        emit applyAnswerArrived();
        if (m_writing && !m_complete) {
            m_complete = true;
            emit completed();
        }
        return;
    default:
        return;
    }
    if (!collecting)
        return;
    if (!refusal.isEmpty()) {
        // The first record refused is what the read is left without, and why.
        if (m_refusal.isEmpty()) {
            m_refusedRecord = QStringLiteral("%1 record of port %2")
                                  .arg(*letter == OperationAnswer ? "operation" : "serial")
                                  .arg(quint8(datagram[8]) + 1);
            m_refusal = refusal;
        }
        emit recordRefused(refusal);
        return;
    }
    checkComplete();
}

void ConfigurationExchange::collectNetwork(const NetworkRecord &record)
{
    m_read.network = record;
    m_read.network.letter = NetworkWrite;
    m_haveNetwork = true;
    const int ports = record.portCount;
    m_read.operations.resize(ports);
    m_read.serials.resize(ports);
    // Records that came before the network record and fit the port count stay.
    m_operations.removeIf([ports](int i) { return i >= ports; });
    m_serials.removeIf([ports](int i) { return i >= ports; });
}

void ConfigurationExchange::checkComplete()
{
    if (!m_haveNetwork)
        return;
    for (int i = 0; i < m_read.network.portCount; ++i) {
        if (!m_operations.contains(i) || !m_serials.contains(i))
            return;
    }
    m_read.operations.resize(m_read.network.portCount);
    m_read.serials.resize(m_read.network.portCount);
    m_complete = true;
    emit completed();
}

QStringList ConfigurationExchange::missing() const
{
    if (m_complete)
        return {};
    if (m_writing)
        return {"apply answer"};
    QStringList missing;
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
