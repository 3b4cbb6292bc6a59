/*
 * Answers the configuration tool's UDP datagrams on behalf of the fleet's simulated devices.
 * Datagrams from the fleet socket or from a device's own socket go through readPending to handle,
 * which remembers the reply socket, address and port so that answer sends back the way the
 * datagram came. handle checks the frame, serves searches, finds the target device by the MAC at
 * offset 2, and dispatches on the letter at offset 1. Network, operation and serial writes collect
 * per device in m_staged and reach the SimDevice only when an apply request calls commit. Firmware
 * blocks build per-device state in m_transfers that the end message checks; faults from
 * setFirmwareFaults make a device stay silent, refuse or finish late.
 */
#include "sim/logic/ToolAgent.h"

#include "common/TextCodec.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/MonitorAgent.h"
#include "sim/logic/SimDevice.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/protocol/SetAddressMessage.h"
#include "tool/protocol/ToolProtocol.h"

#include <QNetworkDatagram>
#include <QTimer>

using namespace ToolProtocol;

namespace {
// A choice position, or the old value when the tool sent a text outside the list (0xFF).
int choiceOr(const OptionList &list, const QString &text, int old)
{
    // Unlike positionOr, this maps the tool's text back to a position, for records that carry
    // choices as words.
    const quint8 byte = list.byteFor(text);
    return byte == 0xFF ? old : byte;
}

// The name a device keeps from a 32-byte name field: the bytes before the first 0x00, with
// a character cut at the field's end dropped rather than the whole name lost.
QString nameFromField(const QByteArray &field)
{
    // Without a 0x00 the whole field is decoded, so a name filling all 32 bytes is kept; trimming
    // a split last character is left to decodeDeviceName.
    const int nul = field.indexOf('\0');
    return TextCodec::decodeDeviceName(nul < 0 ? field : field.left(nul));
}

// Keeps a numeric choice only when it indexes the list: with a 2-entry list, 1 is taken, while 2
// or -1 give back the old value.
int positionOr(const OptionList &list, int position, int old)
{
    return position >= 0 && position < list.size() ? position : old;
}
} // namespace

ToolAgent::ToolAgent(Fleet &fleet, QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
{
    // The fleet socket passes device index 0, which handle reads as no single device, so a search
    // there reaches every running device.
    connect(&m_socket, &QUdpSocket::readyRead, this, [this] { readPending(m_socket, 0); });
}

bool ToolAgent::open(const QHostAddress &address, quint16 port, QString *error)
{
    // Checked before binding, so a non-loopback address never opens the socket.
    if (!address.isLoopback()) {
        if (error)
            *error = QStringLiteral("the tool responder binds only loopback addresses, not %1").arg(address.toString());
        return false;
    }
    // A chosen port is shared with whoever else listens there; port 0 asks for one of our own.
    const auto mode = port == 0 ? QAbstractSocket::DefaultForPlatform
                                : QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    if (!m_socket.bind(address, port, mode)) {
        if (error)
            *error = QStringLiteral("cannot listen for the tool on %1 port %2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(m_socket.errorString());
        return false;
    }
    return true;
}

bool ToolAgent::openDeviceAddresses(quint16 port, QString *error)
{
    bool allBound = true;
    // Device indices run from 1 to deviceCount, the 1-based numbering used throughout this class.
    for (int i = 1; i <= m_fleet.deviceCount(); ++i) {
        const QHostAddress address = m_fleet.agent(i).localAddress();
        // Devices that share 127.0.0.1 (where the tool itself listens) have no address of their own.
        if (!address.isLoopback() || address == QHostAddress(QHostAddress::LocalHost))
            continue;
        // Owned by m_deviceSockets for the agent's lifetime; the vector holds pointers, so growing
        // it never moves a socket that a lambda or a delayed answer points at.
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            // The others still listen; only this device misses searches by its address.
            if (error && allBound)
                *error = QStringLiteral("cannot listen for the tool on %1 port %2: %3")
                             .arg(address.toString())
                             .arg(port)
                             .arg(socket->errorString());
            // Cleared after the first failure, so later failures do not overwrite the first
            // reason.
            allBound = false;
            continue;
        }
        QUdpSocket *raw = socket.get();
        // Capturing i makes datagrams on this address reach handle with onlyDevice set to this
        // device.
        connect(raw, &QUdpSocket::readyRead, this, [this, raw, i] { readPending(*raw, i); });
        m_deviceSockets.push_back(std::move(socket));
    }
    return allBound;
}

void ToolAgent::readPending(QUdpSocket &socket, int deviceIndex)
{
    while (socket.hasPendingDatagrams()) {
        // Bounded: no system call to ask each datagram's size first (the tool's are small).
        const QNetworkDatagram datagram = socket.receiveDatagram(4096);
        // An invalid datagram is skipped without being counted in the statistics.
        if (!datagram.isValid())
            continue;
        // The receiving socket is the reply socket only while handle runs, so answers leave from
        // the address the tool wrote to; afterwards it falls back to the fleet socket.
        m_replySocket = &socket;
        handle(deviceIndex, datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
        m_replySocket = &m_socket;
    }
}

// The first device with that MAC decides: if it is not running the result is 0, and no later
// device with the same MAC is looked at.
int ToolAgent::deviceByMac(const QByteArray &mac) const
{
    for (int i = 1; i <= m_fleet.deviceCount(); ++i) {
        if (m_fleet.device(i).mac() == mac)
            return isRunning(i) ? i : 0;
    }
    return 0;
}

bool ToolAgent::isRunning(int index) const
{
    // A silent or rebooting device answers nobody.
    return m_fleet.agent(index).mode() == MonitorAgent::Mode::Running;
}

void ToolAgent::answer(int index, const QByteArray &datagram)
{
    // Uses the socket, address and port that handle and readPending set, so it is only meaningful
    // during handling; delayed work must use answerTo with captured values.
    answerTo(index, datagram, *m_replySocket, m_replyAddress, m_replyPort);
}

void ToolAgent::answerTo(int index, const QByteArray &datagram, QUdpSocket &socket, const QHostAddress &address,
                         quint16 port)
{
    // Answers go only back to loopback, wherever a datagram came from.
    if (!address.isLoopback())
        return;
    // The drop is decided before counting, so statistics.answers counts only answers that leave;
    // the log shows the answer's letter at offset 1, or a fixed character when the answer is
    // shorter than 2 bytes.
    if (m_fleet.agent(index).dropsAnswer()) {
        emit logLine(QStringLiteral("tool: %1 lost a '%2' answer on purpose")
                         .arg(m_fleet.device(index).macDashedText(), QChar::fromLatin1(datagram.size() > 1 ? datagram[1] : char(0x3F))));
        return;
    }
    // A repeating device sends two identical copies, counted as one answer.
    const int copies = m_fleet.device(index).repeatsAnswers() ? 2 : 1;
    ++m_statistics.answers;
    const int delayMs = m_fleet.device(index).toolAnswerDelayMs();
    // The datagram, address and port are captured by value, since the reply state changes before
    // the timer fires.
    if (delayMs > 0) {
        // A slow device: the answer leaves later, from the same socket (sockets live as
        // long as the agent, which the timer is bound to).
        QUdpSocket *from = &socket;
        QTimer::singleShot(delayMs, this, [from, datagram, address, port, copies] {
            for (int copy = 0; copy < copies; ++copy)
                from->writeDatagram(datagram, address, port);
        });
        return;
    }
    for (int copy = 0; copy < copies; ++copy)
        socket.writeDatagram(datagram, address, port);
}

// Stops at the first unknown device, leaving the faults before it in place; repeated block faults
// add up in their lists, while for CompleteAfter the last one wins.
bool ToolAgent::setFirmwareFaults(const std::vector<FleetOptions::FirmwareFault> &faults, QString *error)
{
    using Kind = FleetOptions::FirmwareFault::Kind;
    for (const auto &fault : faults) {
        const int index = m_fleet.findDevice(fault.device);
        // findDevice gives 0 when no device matches.
        if (index == 0) {
            if (error)
                *error = QStringLiteral("no device \"%1\" in a fleet of %2").arg(fault.device).arg(m_fleet.deviceCount());
            return false;
        }
        FirmwareBehaviour &b = m_firmwareFaults[index];
        switch (fault.kind) {
        case Kind::SilentAtBlock:
            b.silentAt << quint64(fault.value);
            break;
        case Kind::RefuseBlock:
            b.refuse << quint64(fault.value);
            break;
        case Kind::RefuseEnd:
            b.refuseEnd = true;
            break;
        case Kind::CompleteAfter:
            b.completeAfterMs = int(fault.value);
            break;
        }
    }
    return true;
}

QString ToolAgent::nextVersion(const QString &version)
{
    // Examples: "2.4.9" gives "2.4.10" and "7" gives "8"; "2.4b" has a non-numeric last part and
    // gives "2.4b.1", and an empty string gives ".1".
    QStringList parts = version.split('.');
    bool ok = false;
    const int last = parts.last().toInt(&ok);
    if (ok && last >= 0) {
        parts.last() = QString::number(last + 1);
        return parts.join('.');
    }
    return version + ".1";
}

void ToolAgent::handleDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    // Index 0 lets every running device answer a search.
    handle(0, datagram, sender, senderPort);
}

void ToolAgent::handleDeviceDatagram(int index, const QByteArray &datagram, const QHostAddress &sender,
                                     quint16 senderPort)
{
    handle(index, datagram, sender, senderPort);
}

void ToolAgent::handle(int onlyDevice, const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    // Stored before any check, so each datagram, valid or not, replaces the previous reply target.
    m_replyAddress = sender;
    m_replyPort = senderPort;
    // A frame needs at least 3 bytes ending in Etx, with the message letter at offset 1.
    if (datagram.size() < 3 || datagram.back() != Etx) {
        ++m_statistics.malformed;
        return;
    }
    const char letter = datagram[1];
    // Only a search of exactly SearchRequestLength is served here; a search letter at another
    // length falls through to the MAC lookup.
    if (letter == Search && datagram.size() == SearchRequestLength) {
        ++m_statistics.searches;
        for (int i = 1; i <= m_fleet.deviceCount(); ++i) {
            if ((onlyDevice == 0 || onlyDevice == i) && isRunning(i))
                announce(i);
        }
        return;
    }
    // Every other message carries a MAC at offset 2, so it must reach at least MacRequestLength.
    if (datagram.size() < MacRequestLength) {
        ++m_statistics.malformed;
        return;
    }
    const int index = deviceByMac(datagram.mid(2, MacSize));
    // On its own address a device takes only the messages that carry its own MAC.
    if (index == 0 || (onlyDevice != 0 && index != onlyDevice)) {
        ++m_statistics.unknown;
        return;
    }
    SimDevice &device = m_fleet.device(index);
    // CodecError from the record readers and builders ends this message only: counted as malformed
    // and logged with its letter.
    try {
        switch (letter) {
        case SetAddress:
            setAddress(device, datagram);
            return;
        case NetworkWrite:
            // The same letter reads and writes: exactly MacRequestLength is a read request,
            // anything longer a write.
            if (datagram.size() == MacRequestLength)
                readRequest(index, letter);
            else
                writeNetwork(index, datagram);
            return;
        case OperationWrite:
            if (datagram.size() == MacRequestLength)
                readRequest(index, letter);
            else
                writeOperation(index, datagram);
            return;
        case SerialWrite:
            if (datagram.size() == MacRequestLength)
                readRequest(index, letter);
            else
                writeSerial(index, datagram);
            return;
        case Apply:
            // Answered even when nothing was staged, since commit then does nothing.
            commit(index);
            answer(index, MacRequest{ApplyAnswer, device.macDashedText()}.build());
            emit logLine(QStringLiteral("tool: %1 applied its configuration").arg(device.macDashedText()));
            return;
        case Firmware:
            firmware(index, device, datagram);
            return;
        default:
            // An unknown letter counts as unknown rather than malformed.
            ++m_statistics.unknown;
        }
    } catch (const CodecError &e) {
        ++m_statistics.malformed;
        emit logLine(QStringLiteral("tool: %1 dropped a '%2' message: %3")
                         .arg(device.macDashedText(), QChar::fromLatin1(letter), e.text()));
    }
}

// Has its own catch because the search loop in handle runs outside that function's try, so one
// device failing to announce does not stop the others.
void ToolAgent::announce(int index)
{
    SimDevice &device = m_fleet.device(index);
    const SimNetwork &n = device.network();
    try {
        answer(index, DeviceAnnouncement{device.macDashedText(), n.ip, n.gateway, n.mask, device.name(), n.corvanelIp,
                                         device.firmwareVersion(), device.model()}
                          .build());
    } catch (const CodecError &e) {
        emit logLine(QStringLiteral("tool: %1 cannot announce itself: %2").arg(device.macDashedText(), e.text()));
    }
}

void ToolAgent::setAddress(SimDevice &device, const QByteArray &datagram)
{
    // Takes effect at once, without staging and without an answer.
    const auto message = SetAddressMessage::read(datagram);
    if (!message) {
        ++m_statistics.malformed;
        return;
    }
    // Only address, gateway, mask and report address change; the rest of the copy is written back
    // unchanged.
    SimNetwork network = device.network();
    network.ip = message->ip;
    network.gateway = message->gateway;
    network.mask = message->mask;
    network.corvanelIp = message->corvanelIp;
    device.setNetwork(network);
    // The name is read from the raw datagram at offset 24.
    device.setName(nameFromField(datagram.mid(24, NameSize)));
    emit logLine(QStringLiteral("tool: %1 is now \"%2\" at %3, reporting to %4")
                     .arg(device.macDashedText(), device.name(), message->ip, message->corvanelIp));
}

void ToolAgent::readRequest(int index, char letter)
{
    SimDevice &device = m_fleet.device(index);
    const QString mac = device.macDashedText();
    // A faulty device answers a choice one beyond its list: the bridge of the network
    // record and the operation of every port.
    const bool bad = device.answersBadChoice();
    // The network read gets one answer; the port reads below get one answer per port.
    if (letter == NetworkWrite) {
        const SimNetwork &n = device.network();
        NetworkRecord r;
        r.letter = NetworkAnswer;
        r.macText = mac;
        r.networkType = n.networkType;
        r.ip = n.ip;
        r.gateway = n.gateway;
        r.mask = n.mask;
        r.dns = n.dns;
        r.name = device.name();
        r.corvanelIp = n.corvanelIp;
        r.corvanelPort = QString::number(n.corvanelPort);
        r.telnet = n.telnet;
        r.ssh = n.ssh;
        r.ftp = n.ftp;
        r.web = n.web;
        r.lanPort = n.lanPortPresent;
        r.bridge = n.bridge;
        r.lanIp = n.lanIp;
        r.lanMask = n.lanMask;
        r.portCount = device.portCount();
        r.deviceByte = n.deviceByte;
        QByteArray bytes = r.build();
        // Patched after build, so the record's own encoder never sees the out-of-range choice.
        if (bad)
            bytes[68] = char(OptionList::networkBridge().size());
        answer(index, bytes);
        return;
    }
    for (int number = 1; number <= device.portCount(); ++number) {
        const SimPort &p = *device.port(number);
        if (letter == OperationWrite) {
            // Ports are numbered from 0 in the record; an out-of-range stored position gives an
            // empty text through QList::value.
            QByteArray bytes = PortOperationRecord{OperationAnswer, mac, number - 1,
                                                   OptionList::operations().options().value(p.operation),
                                                   QString::number(p.sourcePort), p.alias,
                                                   OptionList::portTypes().options().value(p.type), p.destinationIp,
                                                   QString::number(p.destinationPort), QString::number(p.alive),
                                                   QString::number(p.latency), p.noDelay}
                                   .build();
            if (bad)
                bytes[9] = char(OptionList::operations().size());
            answer(index, bytes);
        } else {
            answer(index, PortSerialRecord{SerialAnswer, mac, number - 1,
                                           OptionList::interfaces().options().value(p.interface),
                                           OptionList::baudRates().options().value(p.baudRate),
                                           OptionList::dataBits().options().value(p.dataBits),
                                           OptionList::stopBits().options().value(p.stopBits),
                                           OptionList::parities().options().value(p.parity),
                                           OptionList::flowControls().options().value(p.flowControl)}
                                  .build());
        }
    }
}

void ToolAgent::writeNetwork(int index, const QByteArray &datagram)
{
    // read gives an empty optional for a datagram it cannot parse.
    const auto r = NetworkRecord::read(datagram);
    if (!r) {
        ++m_statistics.malformed;
        return;
    }
    SimDevice &device = m_fleet.device(index);
    Staged &staged = m_staged[index];
    // Builds on a write not yet applied when there is one, so two writes before an apply combine
    // rather than the second starting from the live settings.
    SimNetwork n = staged.network.value_or(device.network());
    n.networkType = positionOr(OptionList::networkTypes(), r->networkType, n.networkType);
    n.ip = r->ip;
    n.gateway = r->gateway;
    n.mask = r->mask;
    n.dns = r->dns;
    n.corvanelIp = r->corvanelIp;
    n.corvanelPort = quint16(r->corvanelPort.toUInt());
    // A service is on only at position 1; an out-of-range position falls back to the current state
    // as 0 or 1, leaving it unchanged.
    n.telnet = positionOr(OptionList::services(), r->telnet, n.telnet) == 1;
    n.ssh = positionOr(OptionList::services(), r->ssh, n.ssh) == 1;
    n.ftp = positionOr(OptionList::services(), r->ftp, n.ftp) == 1;
    n.web = positionOr(OptionList::services(), r->web, n.web) == 1;
    n.bridge = positionOr(OptionList::networkBridge(), r->bridge, n.bridge);
    n.lanIp = r->lanIp;
    n.lanMask = r->lanMask;
    n.deviceByte = r->deviceByte;
    staged.network = n;
    // Here the name starts at offset 25 of the datagram.
    staged.name = nameFromField(datagram.mid(25, NameSize));
}

SimPort ToolAgent::stagedPort(int index, int number)
{
    const Staged &staged = m_staged[index];
    const auto it = staged.ports.constFind(number);
    // A port changed earlier and not yet applied is read from the staged copy, so serial and
    // operation writes to one port keep each other's changes.
    return it != staged.ports.constEnd() ? *it : *m_fleet.device(index).port(number);
}

void ToolAgent::writeOperation(int index, const QByteArray &datagram)
{
    if (datagram.size() < PortOperationRecordLength) {
        ++m_statistics.malformed;
        return;
    }
    // Choice bytes beyond their lists keep the port's old setting.
    QByteArray bytes = datagram;
    // The wire counts ports from 0, so byte 0 means port 1.
    const int number = quint8(bytes[8]) + 1;
    // port() gives null for a number the device lacks, which counts as malformed and stages
    // nothing.
    if (!m_fleet.device(index).port(number)) {
        ++m_statistics.malformed;
        return;
    }
    SimPort p = stagedPort(index, number);
    if (quint8(bytes[9]) >= OptionList::operations().size())
        bytes[9] = char(p.operation);
    if (quint8(bytes[28]) >= OptionList::portTypes().size())
        bytes[28] = char(p.type);
    PortOperationRecord r;
    PortOperationRecord::read(bytes, r);
    p.alias = r.alias;
    p.operation = choiceOr(OptionList::operations(), r.operation, p.operation);
    // Non-numeric text gives 0 through toInt.
    p.sourcePort = r.sourcePort.toInt();
    p.type = choiceOr(OptionList::portTypes(), r.type, p.type);
    p.destinationIp = r.destIp;
    p.destinationPort = r.destPort.toInt();
    p.alive = r.alive.toInt();
    p.latency = r.latency.toInt();
    p.noDelay = r.noDelay;
    // Staged under the 1-based port number that commit hands to setPortSettings.
    m_staged[index].ports[number] = p;
}

void ToolAgent::writeSerial(int index, const QByteArray &datagram)
{
    if (datagram.size() < PortSerialRecordLength) {
        ++m_statistics.malformed;
        return;
    }
    const int number = quint8(datagram[8]) + 1;
    if (!m_fleet.device(index).port(number)) {
        ++m_statistics.malformed;
        return;
    }
    SimPort p = stagedPort(index, number);
    // Only a byte inside its list replaces the setting: a baud byte of 200 with a shorter list
    // keeps p.baudRate.
    const auto take = [&](int offset, const OptionList &list, int &into) {
        const int byte = quint8(datagram[offset]);
        if (byte < list.size())
            into = byte;
    };
    take(9, OptionList::interfaces(), p.interface);
    take(10, OptionList::baudRates(), p.baudRate);
    take(11, OptionList::dataBits(), p.dataBits);
    take(12, OptionList::stopBits(), p.stopBits);
    take(13, OptionList::parities(), p.parity);
    take(14, OptionList::flowControls(), p.flowControl);
    m_staged[index].ports[number] = p;
}

void ToolAgent::commit(int index)
{
    // With nothing staged, apply changes nothing.
    if (!m_staged.contains(index))
        return;
    // take removes the entry, so a second apply does not repeat it and hasStagedWrites turns
    // false.
    const Staged staged = m_staged.take(index);
    SimDevice &device = m_fleet.device(index);
    if (staged.network)
        device.setNetwork(*staged.network);
    if (staged.name)
        device.setName(*staged.name);
    for (auto it = staged.ports.cbegin(); it != staged.ports.cend(); ++it)
        device.setPortSettings(it.key(), it.value());
}

void ToolAgent::firmware(int index, SimDevice &device, const QByteArray &datagram)
{
    const auto message = FirmwareMessage::read(datagram);
    if (!message) {
        ++m_statistics.malformed;
        return;
    }
    const QString mac = device.macDashedText();
    // A device without configured faults gets a default behaviour with no faults.
    const FirmwareBehaviour behaviour = m_firmwareFaults.value(index);
    // The first firmware message for a device creates a fresh transfer here.
    FirmwareTransfer &transfer = m_transfers[index];
    if (message->kind == FirmwareMessage::Block) {
        // Block 0 restarts the transfer, discarding progress from any earlier attempt.
        if (message->blockNumber == 0)
            transfer = FirmwareTransfer{};
        // No answer and no state change; a retry of the same block stays silent too, as it is
        // still in the list.
        if (behaviour.silentAt.contains(message->blockNumber)) {
            emit logLine(QStringLiteral("tool: %1 stays silent at firmware block %2").arg(mac).arg(message->blockNumber));
            return;
        }
        // A block already accepted is not the expected number any more, so a repeat is answered
        // 0x01 and not added twice.
        const bool inOrder = message->blockNumber == transfer.nextBlock
            && FirmwareChecksum::of(message->data) == message->checksum
            && !behaviour.refuse.contains(message->blockNumber);
        if (inOrder) {
            // The file checksum continues over the file's byte positions.
            quint32 sum = transfer.checksum;
            for (int k = 0; k < message->data.size(); ++k)
                sum ^= quint32(quint8(message->data[k])) << ((transfer.bytes + k) % 24);
            transfer.checksum = sum;
            transfer.bytes += message->data.size();
            ++transfer.nextBlock;
        }
        answer(index, FirmwareAnswer::build(mac, message->blockNumber, inOrder ? 0x00 : 0x01));
        return;
    }
    // A device takes an image only when every block arrived in order and the size and
    // checksum over the whole file agree; an empty image is nothing to install.
    const bool complete = message->blockNumber == transfer.nextBlock && message->count == transfer.bytes
        && message->checksum == transfer.checksum && transfer.bytes > 0 && !behaviour.refuseEnd;
    const quint64 bytes = transfer.bytes;
    // Removed whatever the outcome, so the next upgrade starts clean; the byte count was copied
    // first for the log.
    m_transfers.remove(index);
    const QByteArray reply = FirmwareAnswer::build(mac, message->blockNumber, complete ? 0x00 : 0x01);
    // The reply socket, address and port are captured by value because, with a delay, finish runs
    // after handle has reset them.
    const auto finish = [this, index, mac, complete, bytes, reply, socket = m_replySocket, address = m_replyAddress,
                         port = m_replyPort] {
        if (complete) {
            SimDevice &d = m_fleet.device(index);
            // The version rises before the answer is sent, so an announcement after the answer
            // shows the new version.
            d.setFirmwareVersion(nextVersion(d.firmwareVersion()));
        }
        answerTo(index, reply, *socket, address, port);
        emit logLine(QStringLiteral("tool: %1 firmware upgrade %2 (%3 bytes)%4")
                         .arg(mac, complete ? "succeeded" : "failed")
                         .arg(bytes)
                         .arg(complete ? ", now version " + m_fleet.device(index).firmwareVersion() : QString()));
    };
    // The delay holds back both the version change and the answer.
    if (behaviour.completeAfterMs > 0)
        QTimer::singleShot(behaviour.completeAfterMs, this, finish);
    else
        finish();
}
