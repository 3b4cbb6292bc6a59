#include "monitor/core/ReceiveDispatcher.h"

#include "common/Clock.h"
#include "common/TextCodec.h"
#include "common/VisibleText.h"
#include "monitor/core/DeviceFrame.h"
#include "monitor/core/Engine.h"
#include "monitor/core/Hex.h"
#include "monitor/core/ItemText.h"
#include "monitor/core/MalformedFrame.h"
#include "monitor/core/PortState.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/core/DeviceTreeLink.h"

#include <QStringBuilder>

#include <stdexcept>

namespace {

const QString Default = QStringLiteral("Default");
const QString Empty;

// Values from the network go into a comma-separated, line-based file: a line
// break or other control character inside one would split or shift rows there.
QString cellText(const QString &value)
{
    QString out = value;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = ' ';
    return out;
}

// The port of a frame as two decimal digits, "01" to "16"; a port byte outside
// 0x01..0x10 names no port and the frame is not used.
QString decimalPort(const DeviceFrame &frame)
{
    if (frame.portByte < 0x01 || frame.portByte > 0x10)
        throw MalformedFrame("port out of range");
    return PortText::hexToDecimal(frame.port);
}

// The text of a device-info or port-configuration payload. Devices send UTF-8;
// taken byte by byte, a port name or a line of the system log in another script
// would be garbled. A payload that is not valid UTF-8 as a whole (a name cut inside
// a character) is taken byte by byte, and its name decoded on its own.
QString payloadText(const DeviceFrame &frame)
{
    return TextCodec::decodeUtf8Strict(frame.payload).value_or(frame.payloadText);
}

const char *const CounterKeys[] = {"PORT_COUNT_TX_", "PORT_COUNT_RX_", "PORT_COUNT_PE_", "PORT_COUNT_FE_",
                                   "PORT_COUNT_OE_", "PORT_COUNT_RS_"};

// Key names and port texts built once: they are used for every datagram.
struct PortTexts {
    QString nn[17];                  // "01" to "16"
    QByteArray nnLatin1[17];         // the same as bytes
    QString led[17];                 // PORT_LED_nn
    QString counter[6][17];          // PORT_COUNT_xx_nn, in CounterKeys order
    PortTexts()
    {
        for (int p = 1; p <= 16; ++p) {
            nn[p] = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            nnLatin1[p] = nn[p].toLatin1();
            led[p] = "PORT_LED_" + nn[p];
            for (int k = 0; k < 6; ++k)
                counter[k][p] = QLatin1String(CounterKeys[k]) + nn[p];
        }
    }
};
const PortTexts &portTexts()
{
    static const PortTexts texts;
    return texts;
}

} // namespace

void ReceiveDispatcher::dispatch(const DeviceFrame &frame, const QString &address, quint16 port)
{
    switch (frame.commandByte) {
    case Command::StartPacket:
        return startPacket(frame, address, port);
    case Command::DeviceInfo:
        return deviceInfo(frame, address, port);
    case Command::PortConfiguration:
        return portConfiguration(frame);
    case Command::PortStatus:
        return portStatus(frame);
    case Command::CountersCleared:
        return countersCleared(frame);
    case Command::ScopeReceived:
        return scopeData(frame, false);
    case Command::ScopeSent:
        return scopeData(frame, true);
    case Command::PortCounters:
        return portCounters(frame);
    default:
        return; // the alive answer counts after dispatch, like any datagram; other commands ask nothing
    }
}

void ReceiveDispatcher::startPacket(const DeviceFrame &frame, const QString &address, quint16 port)
{
    Engine &e = m_engine;
    const int row = m_state.deviceTable.findRowByMac(frame.mac);
    // A device that is new to the monitor may keep its start time until it reports
    // its information, as long as there is room among the started ones; the oldest
    // section an earlier run left for a device that never reported makes room.
    QString dropped;
    if (row < 0 && !m_state.detail.hasSection(frame.mac))
        m_state.detail.pendingStarts().admit(frame.mac, &dropped);
    // A flood of start packets from devices that find no room is logged in summary.
    const QString received = QStringLiteral("Start Packet received CMD<%1> Mac<%2> <IP:%3>,<Port%4>")
                                 .arg(frame.command, frame.mac, address)
                                 .arg(port);
    bool logged = true;
    if (e.isUnknown(frame.mac))
        logged = e.logFromUnknown(QStringLiteral("Start Packet received"), received);
    else
        e.log(received);
    if (!dropped.isEmpty()) {
        m_state.detail.removeSection(dropped);
        e.logFromUnknown(QStringLiteral("never reported"),
                         QStringLiteral("DeviceDetail.ini: section of Mac<%1> removed, it never reported its information; "
                                        "room for Mac<%2>.")
                             .arg(dropped, frame.mac));
    }
    if (row >= 0) {
        m_state.deviceTable.setMissCount(row, 0);
        m_state.deviceTable.setFailMark(row, false);
    }
    if (!e.isUnknown(frame.mac)) {
        m_state.detail.write(frame.mac, "START_TIME", e.clock().now().toString("yyyy/MM/dd HH:mm:ss"));
        emit e.deviceStarted(frame.mac);
    } else {
        e.dropUnknownReport(frame.mac);
    }
    QString error;
    if (!m_state.server.sendDatagram(RequestFrame::build(Command::DeviceInfoRequest, 0), address, port, &error)) {
        // Not "Start Ok.": the rest of the datagram is abandoned like any other
        // failed step, but a failed send is worth a line.
        e.log(QStringLiteral("Start reply send fail. IP<%1>,Port<%2> <%3>").arg(address).arg(port).arg(error));
        throw std::runtime_error("start reply not sent");
    }
    if (!logged)
        return;
    e.log("Send Cmd <10> Start Ok.");
    m_state.eventLog.write(frame.mac, "", "System ready");
}

void ReceiveDispatcher::deviceInfo(const DeviceFrame &frame, const QString &address, quint16 port)
{
    Engine &e = m_engine;
    const std::optional<QString> decoded = TextCodec::decodeUtf8Strict(frame.payload);
    const bool utf8 = decoded.has_value();
    QString text = decoded.value_or(frame.payloadText);
    text.replace(',', ';');
    auto value = [&text](const char *key) { return cellText(itemValue(text, QLatin1String(key))); };

    int row = m_state.deviceTable.findRowByMac(frame.mac);
    const QString received = QStringLiteral("CMD <10> Device info received. Data=<%1>");
    QString group;
    QString subGroup;
    if (row >= 0) {
        group = m_state.deviceTable.cell(row, DeviceTable::Group);
        subGroup = m_state.deviceTable.cell(row, DeviceTable::SubGroup);
    } else if (m_state.deviceTable.firstFreeRow() < 0) {
        // Every row holds a device: the report has no place; no row is overwritten.
        // Each such report would add two lines: they are logged in summary.
        const QString kind = QStringLiteral("Device table full");
        e.logFromUnknown(kind, received.arg(TextCodec::escapeForLog(frame.payload)));
        e.logFromUnknown(kind, QStringLiteral("Device table full. Mac<%1> not stored.").arg(frame.mac));
        return;
    } else {
        row = m_state.deviceTable.firstFreeRow();
        group = Default;
        subGroup = Default;
    }
    e.log(received.arg(TextCodec::escapeForLog(frame.payload)));
    m_state.detail.pendingStarts().remove(frame.mac); // it has a row from now on
    e.log(QStringLiteral("Mac<%1>,newG<%2>, newS<%3>").arg(frame.mac, group, subGroup));

    // The name travels as UTF-8 inside the 8-bit text.
    const QString name =
        cellText(utf8 ? itemValue(text, QLatin1String("Name="))
                      : TextCodec::decodeDeviceName(itemValue(text, QLatin1String("Name=")).toLatin1()))
            .trimmed();

    DeviceTable &t = m_state.deviceTable;
    t.setCell(row, DeviceTable::Group, group);
    t.setCell(row, DeviceTable::SubGroup, subGroup);
    t.setCell(row, DeviceTable::Mac, frame.mac);
    t.setCell(row, DeviceTable::Ports, value("Ports="));
    t.setCell(row, DeviceTable::Model, value("Model="));
    t.setCell(row, DeviceTable::Firmware_Version, value("Firmware_Version="));
    t.setCell(row, DeviceTable::Line, value("Line="));
    t.setCell(row, DeviceTable::IP, value("IP="));
    t.setCell(row, DeviceTable::Mask, value("Mask="));
    t.setCell(row, DeviceTable::Gateway, value("Gateway="));
    t.setCell(row, DeviceTable::DNS, value("DNS="));
    t.setCell(row, DeviceTable::DDNS, value("DDNS="));
    t.setCell(row, DeviceTable::NTP, value("NTP="));
    t.setCell(row, DeviceTable::Corvanel, value("Corvanel="));
    t.setCell(row, DeviceTable::Name, name);
    t.setCell(row, DeviceTable::TELNET_Server, value("TELNET_Server="));
    t.setCell(row, DeviceTable::FTP_Server, value("FTP_Server="));
    t.setCell(row, DeviceTable::WEB_Server, value("WEB_Server="));
    t.setCell(row, DeviceTable::SSH_Server, value("SSH_Server="));

    if (group == Default && subGroup == Default) {
        // The label is the monitor's own text, shown in the tree and every window
        // caption: a direction mark in the name is written out, so the label cannot
        // read backwards. The name itself is kept as the device sent it.
        const QString label = VisibleText::show(name);
        t.setCell(row, DeviceTable::DisplayName, QStringLiteral("%1<%2>").arg(label, frame.mac));
        m_tree.refreshDefaultLabel(label, frame.mac);
    }

    // Only the device the configuration window waits for is held back: one device
    // that never answers must not freeze the bookkeeping of the others.
    ConfigurationLink *configuration = m_state.configurationWindow;
    const bool collecting = configuration && configuration->collecting() && configuration->mac() == frame.mac;
    if (collecting) {
        e.log(QString::fromUtf8("configuration req 상태임.."));
    } else {
        storeSocketRecord(row, frame.mac, address, port, group, subGroup);
        e.scheduleDeviceListSave(); // a failure is reported by the engine, once
    }
    emit e.deviceInfoChanged(frame.mac);
    if (collecting) {
        QByteArray items = frame.payload;
        items.replace(',', ';');
        configuration->deviceInfoArrived(items);
    }
}

void ReceiveDispatcher::storeSocketRecord(int row, const QString &mac, const QString &address, quint16 port,
                                          const QString &group, const QString &subGroup)
{
    Engine &e = m_engine;
    const int found = m_state.sockets.find(mac);
    // The device's record moves with its row; the old one would only hold a
    // stale address.
    if (found >= 0 && found != row)
        m_state.sockets.wipe(found);
    TBindArray &record = m_state.sockets.at(row);
    if (found < 0) {
        record.PeerIp = address;
        record.PeerPort = port;
        e.log(QStringLiteral("new insert socket info Mac<%1>,index<%2>,IP<%3>,Port<%4>")
                  .arg(mac)
                  .arg(row)
                  .arg(address)
                  .arg(port));
    }
    record.Group = group;
    record.SubGroup = subGroup;
    record.Mac = mac;
    record.PeerIp = address;
    record.PeerPort = port;
    record.UpPending = 1;
    record.DownAnnounced = 0;
    e.aliveBookkeeping(mac, "YES");
    e.log(QStringLiteral("Saved Socket Info Mac<%1>, Index<%2>,find<%3>, IP<%4>,Port<%5>")
              .arg(mac)
              .arg(row)
              .arg(found)
              .arg(address)
              .arg(port));
}

void ReceiveDispatcher::portConfiguration(const DeviceFrame &frame)
{
    Engine &e = m_engine;
    QString text;
    const int row = m_state.deviceTable.findRowByMac(frame.mac);
    if (row >= 0) {
        text = payloadText(frame);
        text.replace(',', ';');
        m_state.deviceTable.setCell(row, DeviceTable::PortConfig, cellText(text));
    }

    // Every slot is examined: a window that closed leaves a gap before later ones.
    StatisticsLink *waiting = nullptr;
    for (int slot = 0; slot < WindowSlots<StatisticsLink>::Size; ++slot) {
        StatisticsLink *window = m_state.statisticsSlots.at(slot);
        if (window && window->mac() == frame.mac && window->collectingDetails()) {
            waiting = window;
            break;
        }
    }
    if (waiting) {
        // The detail file gets the values with their line breaks and other control
        // characters escaped; the log keeps what the device sent, escaped the same way.
        if (TextCodec::escapeControlCharacters(text) != text)
            e.log(QStringLiteral("CMD<11> port configuration with control characters. Mac<%1>, data<%2>")
                      .arg(frame.mac, TextCodec::escapeForLog(frame.payload)));
        const int port = m_state.detail.storePortConfiguration(frame.mac, text);
        if (port >= 0)
            waiting->portConfigArrived(port);
        return;
    }
    ConfigurationLink *configuration = m_state.configurationWindow;
    if (!configuration) {
        if (e.isUnknown(frame.mac))
            e.logFromUnknown(QStringLiteral("configuration window not found."), QStringLiteral("configuration window not found."));
        else
            e.log("configuration window not found.");
        return;
    }
    if (!configuration->collecting() || configuration->mac() != frame.mac)
        return;
    bool ok = false;
    const int port = itemValue(text, QLatin1String("No=")).trimmed().toInt(&ok);
    if (ok && port == configuration->requestedPort())
        configuration->portConfigArrived(text);
    else
        e.log(QString::fromUtf8("configuration 요청한 Port가 아님"));
}

bool ReceiveDispatcher::keepsDetail(const DeviceFrame &frame)
{
    if (!m_engine.isUnknown(frame.mac))
        return true;
    m_engine.dropUnknownReport(frame.mac);
    return false;
}

void ReceiveDispatcher::portStatus(const DeviceFrame &frame)
{
    Engine &e = m_engine;
    if (!keepsDetail(frame))
        return;
    e.log(QLatin1String("CMD<30> received. Mac<") % frame.mac % QLatin1String(">, data<") % frame.payloadText
          % QLatin1Char('>'));
    // One byte a port, its two hex digits as the detail file keeps them; a short
    // payload leaves the last ports empty.
    int states[16];
    const QString *pieces[16];
    for (int i = 0; i < 16; ++i) {
        pieces[i] = i < frame.payload.size() ? &Hex::byteToHex(quint8(frame.payload[i])) : &Empty;
        states[i] = i < frame.payload.size() ? PortState::fromByte(quint8(frame.payload[i])) : PortState::Unknown;
    }
    bool written[16];
    m_state.detail.writeRun(frame.mac, &portTexts().led[1], pieces, 16, written);
    PortStateChanges changed;
    for (int i = 0; i < 16; ++i) {
        if (written[i]) {
            changed.add(i + 1, states[i]);
            emit e.portStateChanged(frame.mac, i + 1, states[i]);
        }
    }
    emit e.portStatusReported(frame.mac, changed);
    const int index = m_state.sockets.find(frame.mac);
    if (index < 0)
        return;
    if (m_state.eventLog.wants(true)) {
        static constexpr QByteArrayView closed("Connect Closed");
        static constexpr QByteArrayView connected("Connect Successfully");
        static constexpr QByteArrayView notUsed("not used");
        const QString name = m_state.eventLog.deviceName(frame.mac);
        const QDateTime now = e.clock().now(); // one time for the sixteen lines
        // A state the device does not name repeats the line before it (the first
        // line of a report with an empty message).
        QByteArrayView message;
        EventLog::PortLine lines[16];
        for (int i = 0; i < 16; ++i) {
            if (states[i] == PortState::Closed)
                message = closed;
            else if (states[i] == PortState::Connected)
                message = connected;
            else if (states[i] == PortState::NotUsed)
                message = notUsed;
            lines[i] = {portTexts().nnLatin1[i + 1], message};
        }
        m_state.eventLog.writePortLinesAt(now, name, lines, 16);
    }
    e.log(QLatin1String("Mac<") % frame.mac % QLatin1String("> Ports Detail info saved ok. <")
          % m_state.sockets.at(index).PortSoundState % QLatin1Char('>'));
}

void ReceiveDispatcher::countersCleared(const DeviceFrame &frame)
{
    Engine &e = m_engine;
    const bool allPorts = frame.port == "00";
    const QString nn = allPorts ? QString() : decimalPort(frame);
    if (!keepsDetail(frame))
        return;
    if (allPorts) {
        for (int p = 1; p <= 16; ++p)
            for (int k = 0; k < 6; ++k)
                m_state.detail.write(frame.mac, portTexts().counter[k][p], "");
        e.log("CMD<40>Received. All Ports clear ok.");
        emit e.countersCleared(frame.mac, 0);
        return;
    }
    for (int k = 0; k < 6; ++k)
        m_state.detail.write(frame.mac, portTexts().counter[k][frame.portByte], "");
    e.log(QStringLiteral("CMD<40>received. <%1> Ports clear ok.").arg(nn));
    emit e.countersCleared(frame.mac, frame.portByte);
}

void ReceiveDispatcher::scopeData(const DeviceFrame &frame, bool sent)
{
    const int index = m_state.sockets.find(frame.mac);
    if (index < 0)
        return;
    ScopeLink *scope = m_state.sockets.at(index).ScopeWindow;
    if (scope && scope->running())
        scope->scopeData(frame.payloadText.mid(8), sent);
}

void ReceiveDispatcher::portCounters(const DeviceFrame &frame)
{
    Engine &e = m_engine;
    decimalPort(frame);
    static_assert(DeviceFrame::CounterCount == PortCounters::Count);
    PortCounters counters;
    for (int i = 0; i < DeviceFrame::CounterCount; ++i) {
        const auto value = DeviceFrame::counter(frame.payload, i);
        if (!value)
            throw MalformedFrame("counters payload too short");
        counters.values[i] = *value;
    }
    if (!keepsDetail(frame))
        return;
    for (int i = 0; i < DeviceFrame::CounterCount; ++i)
        m_state.detail.write(frame.mac, portTexts().counter[i][frame.portByte], QString::number(counters.values[i]));
    emit e.countersReported(frame.mac, frame.portByte, counters);
}
