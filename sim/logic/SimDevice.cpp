/*
 * Models one device's state and renders it into the texts and binary payloads the simulator
 * reports. The constructor sizes the port list, gives each port a default alias and source port,
 * then calls powerOn to set the connection states and zero the counters. Each identity or
 * port-settings setter emits identityChanged, even when the value does not change; clearCounters,
 * resetPort and powerOn emit nothing. Public methods take 1-based port numbers and look them up
 * through port(), so an out-of-range number yields nullptr, an empty payload or false. Choice
 * numbers are turned into names through small lookup tables.
 */
#include "sim/logic/SimDevice.h"

#include "common/TextCodec.h"

#include <QStringList>

#include <array>

namespace {

// Indexed by the choice byte, so order matters: OperationNames[2] is "TCP_Server" and
// BaudRateNames[6] is "9600".
const std::array<const char *, 13> OperationNames = {
    "Disable", "COM_Redirector", "TCP_Server", "TCP_Client", "TCP_Broadcast", "TCP_Multiplex", "UDP_Server",
    "UDP_Client", "Pair_Master", "Pair_Slave", "User_Application", "Modbus_ASCII", "RFC2217"};
const std::array<const char *, 14> BaudRateNames = {"150", "300", "600", "1200", "2400", "4800", "9600",
                                                     "19200", "38400", "57600", "115200", "230400", "460800",
                                                     "921600"};
const std::array<const char *, 4> InterfaceNames = {"RS232", "RS422", "RS485NE", "RS485E"};
const std::array<const char *, 4> DataBitNames = {"5", "6", "7", "8"};
const std::array<const char *, 2> StopBitNames = {"1", "2"};
const std::array<const char *, 3> ParityNames = {"None", "Odd", "Even"};
const std::array<const char *, 3> FlowNames = {"None", "Xon/Xoff", "RTS/CTS"};

template <std::size_t N>
QString choiceName(const std::array<const char *, N> &names, int choice)
{
    // Any value outside a table, negative or too large, renders as "Unknown" instead of indexing
    // the array.
    if (choice < 0 || choice >= static_cast<int>(N))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[static_cast<std::size_t>(choice)]);
}

QString onOff(bool on)
{
    return on ? QStringLiteral("Enable") : QStringLiteral("Disable");
}

// Lowest byte first: 0x01020304 appends 04 03 02 01.
void appendLittleEndian32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

} // namespace

SimDevice::SimDevice(const QByteArray &mac, const QString &model, int portCount, QObject *parent)
    : QObject(parent), m_mac(mac), m_model(model)
{
    Q_ASSERT(mac.size() == 6);
    Q_ASSERT(portCount >= 0 && portCount <= MaxPorts);
    m_ports.resize(static_cast<std::size_t>(portCount));
    for (int i = 0; i < portCount; ++i) {
        SimPort &p = m_ports[static_cast<std::size_t>(i)];
        // Aliases are two-digit and 1-based, "Port01" up to "Port16", and source ports start at
        // 4001 for port 1.
        p.alias = QStringLiteral("Port%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        p.sourcePort = 4001 + i;
    }
    // powerOn sets the starting connection states and zeroes the counters, so a new device already
    // reports live-looking ports.
    powerOn();
}

QString SimDevice::macText() const
{
    // toHex gives lower-case digits, hence the toUpper.
    return QString::fromLatin1(m_mac.toHex()).toUpper();
}

QString SimDevice::macDashedText() const
{
    return QString::fromLatin1(m_mac.toHex('-')).toUpper();
}

void SimDevice::setName(const QString &name)
{
    m_name = name;
    emit identityChanged();
}

void SimDevice::setFirmwareVersion(const QString &version)
{
    m_firmwareVersion = version;
    emit identityChanged();
}

void SimDevice::setNetwork(const SimNetwork &network)
{
    m_network = network;
    emit identityChanged();
}

void SimDevice::setIp(const QString &ip)
{
    m_network.ip = ip;
    emit identityChanged();
}

void SimDevice::setCorvanelIp(const QString &ip)
{
    m_network.corvanelIp = ip;
    emit identityChanged();
}

void SimDevice::setCorvanelPort(quint16 port)
{
    m_network.corvanelPort = port;
    emit identityChanged();
}

const SimPort *SimDevice::port(int number) const
{
    if (number < 1 || number > portCount())
        return nullptr;
    // number - 1 turns the 1-based port number into the vector index.
    return &m_ports[static_cast<std::size_t>(number - 1)];
}

SimPort *SimDevice::port(int number)
{
    if (number < 1 || number > portCount())
        return nullptr;
    return &m_ports[static_cast<std::size_t>(number - 1)];
}

void SimDevice::setPortSettings(int number, const SimPort &settings)
{
    SimPort *p = port(number);
    if (!p)
        return;
    // Settings only: the live state and counters stay the device's own.
    SimPort updated = settings;
    updated.state = p->state;
    updated.bytesSent = p->bytesSent;
    updated.bytesReceived = p->bytesReceived;
    updated.parityErrors = p->parityErrors;
    updated.framingErrors = p->framingErrors;
    updated.overrunErrors = p->overrunErrors;
    updated.resets = p->resets;
    *p = updated;
    emit identityChanged();
}

QByteArray SimDevice::deviceInfoText() const
{
    const QStringList items = {
        QStringLiteral("Ports=%1").arg(portCount()),
        QStringLiteral("Model=%1").arg(m_model),
        QStringLiteral("Firmware_Version=%1").arg(m_firmwareVersion),
        QStringLiteral("Line=%1").arg(m_network.networkType == 1 ? QStringLiteral("DHCP") : QStringLiteral("Static IP")),
        QStringLiteral("IP=%1").arg(m_network.ip),
        QStringLiteral("Mask=%1").arg(m_network.mask),
        QStringLiteral("Gateway=%1").arg(m_network.gateway),
        QStringLiteral("DNS=%1").arg(m_network.dns),
        QStringLiteral("DDNS=%1").arg(onOff(m_network.ddns)),
        QStringLiteral("NTP=%1").arg(m_network.ntp),
        QStringLiteral("Corvanel=%1").arg(m_network.corvanelIp),
        QStringLiteral("Name=%1").arg(m_name),
        QStringLiteral("SNMP=%1").arg(onOff(m_network.snmp)),
        QStringLiteral("TELNET_Server=%1").arg(onOff(m_network.telnet)),
        QStringLiteral("FTP_Server=%1").arg(onOff(m_network.ftp)),
        QStringLiteral("WEB_Server=%1").arg(onOff(m_network.web)),
        QStringLiteral("SSH_Server=%1").arg(onOff(m_network.ssh)),
        QStringLiteral("Bootloader_Version=%1").arg(m_bootloaderVersion),
        QStringLiteral("Kernel_Version=%1").arg(m_kernelVersion),
    };
    return items.join(QLatin1Char(',')).toUtf8();
}

QByteArray SimDevice::portConfigText(int number) const
{
    const SimPort *p = port(number);
    if (!p)
        return {};
    // "No=" comes first: readers search keys as plain text, and "Socket_No=" holds "No=".
    const QStringList items = {
        QStringLiteral("No=%1").arg(number),
        QStringLiteral("Name=%1").arg(p->alias),
        QStringLiteral("Socket_No=%1").arg(p->sourcePort),
        QStringLiteral("Protocol=%1").arg(operationName(p->operation)),
        QStringLiteral("Interface=%1").arg(interfaceName(p->interface)),
        QStringLiteral("Baudrate=%1").arg(baudRateName(p->baudRate)),
        QStringLiteral("Data_Bits=%1").arg(choiceName(DataBitNames, p->dataBits)),
        QStringLiteral("Stop_Bits=%1").arg(choiceName(StopBitNames, p->stopBits)),
        QStringLiteral("Parity=%1").arg(choiceName(ParityNames, p->parity)),
        QStringLiteral("Flow_Control=%1").arg(choiceName(FlowNames, p->flowControl)),
        QStringLiteral("Dest_IP=%1").arg(p->destinationIp),
        QStringLiteral("Dest_Port=%1").arg(p->destinationPort),
    };
    // An alias is bytes the device holds, UTF-8 or not.
    const QString text = items.join(QLatin1Char(','));
    // When TextCodec gives no bytes, the plain UTF-8 of the same text is used instead.
    return TextCodec::encodeKeepingBytes(text).value_or(text.toUtf8());
}

QByteArray SimDevice::portStatusPayload() const
{
    // Pre-filled with NotUsed, so only the first portCount() bytes carry live states, and the
    // payload is always MaxPorts bytes long.
    QByteArray states(MaxPorts, static_cast<char>(SimPort::NotUsed));
    for (int i = 0; i < portCount(); ++i)
        states[i] = static_cast<char>(m_ports[static_cast<std::size_t>(i)].state);
    return states;
}

QByteArray SimDevice::countersPayload(int number) const
{
    const SimPort *p = port(number);
    if (!p)
        return {};
    QByteArray payload;
    // Five 4-byte counters make 20 bytes; the resets count is not part of the payload.
    payload.reserve(20);
    appendLittleEndian32(payload, p->bytesSent);
    appendLittleEndian32(payload, p->bytesReceived);
    appendLittleEndian32(payload, p->parityErrors);
    appendLittleEndian32(payload, p->framingErrors);
    appendLittleEndian32(payload, p->overrunErrors);
    return payload;
}

bool SimDevice::clearCounters(int number)
{
    // 0 means all ports and succeeds even on a device with none; any other number must name an
    // existing port.
    if (number != 0 && !port(number))
        return false;
    for (int i = 1; i <= portCount(); ++i) {
        if (number != 0 && number != i)
            continue;
        SimPort *p = port(i);
        p->bytesSent = p->bytesReceived = 0;
        p->parityErrors = p->framingErrors = p->overrunErrors = 0;
        // The reset count is cleared along with the traffic and error counters.
        p->resets = 0;
    }
    return true;
}

bool SimDevice::resetPort(int number)
{
    SimPort *p = port(number);
    if (!p)
        return false;
    // Only the state and the reset count change; the traffic counters keep their values.
    p->state = SimPort::Closed;
    ++p->resets;
    return true;
}

void SimDevice::powerOn()
{
    for (int i = 0; i < portCount(); ++i) {
        // With 4 ports, ports 1, 2 and 4 start Connected and port 3 starts Closed; index 2 is the
        // third port.
        SimPort &p = m_ports[static_cast<std::size_t>(i)];
        // Most ports have a peer connected; every third one waits for one.
        p.state = (i % 3 == 2) ? SimPort::Closed : SimPort::Connected;
        p.bytesSent = p.bytesReceived = 0;
        p.parityErrors = p.framingErrors = p.overrunErrors = 0;
        p.resets = 0;
    }
}

QString SimDevice::operationName(int choice)
{
    return choiceName(OperationNames, choice);
}

QString SimDevice::baudRateName(int choice)
{
    return choiceName(BaudRateNames, choice);
}

QString SimDevice::interfaceName(int choice)
{
    return choiceName(InterfaceNames, choice);
}
