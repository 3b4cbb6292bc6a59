/*
 * Runs one simulated device's half of the monitor protocol over its own UDP socket. The mode (Off,
 * Running, Silent, Rebooting) gates everything: only a Running agent answers requests, sends
 * reports and streams scope traffic. boot, silence, wake, restart and flap change the mode
 * directly, while each call to tick carries out whatever is due in a fixed order: flap steps, the
 * end of a reboot, reopening reset ports, periodic reports, then scope exchanges. Every outgoing
 * frame passes through sendFrame, which sends only to a loopback IPv4 monitor. Random traffic,
 * errors and drops all come from one seeded generator, so a given seed repeats the same run.
 */
#include "sim/logic/MonitorAgent.h"

#include "common/Clock.h"
#include "sim/logic/DeviceFrame.h"
#include "sim/logic/RequestFrame.h"
#include "sim/logic/SimDevice.h"

#include <QNetworkDatagram>

#include <algorithm>

namespace {

QString hexByte(quint8 value)
{
    // Two uppercase hex digits for activity lines, e.g. 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Seeding m_random here makes traffic, error counts, drops and scope payloads repeat for the same
// seed.
MonitorAgent::MonitorAgent(SimDevice &device, const Clock &clock, Timing timing, quint32 seed, QObject *parent)
    : QObject(parent), m_device(device), m_clock(clock), m_timing(timing), m_random(seed)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &MonitorAgent::readPending);
}

bool MonitorAgent::open(const QHostAddress &localAddress, quint16 localPort, QString *error)
{
    // Fails when the address or port is taken; the error text is filled in only when the caller
    // passed somewhere to put it.
    if (!m_socket.bind(localAddress, localPort)) {
        if (error)
            *error = QStringLiteral("cannot bind %1:%2 (%3)")
                         .arg(localAddress.toString())
                         .arg(localPort)
                         .arg(m_socket.errorString());
        return false;
    }
    return true;
}

QHostAddress MonitorAgent::localAddress() const
{
    return m_socket.localAddress();
}

quint16 MonitorAgent::localPort() const
{
    return m_socket.localPort();
}

// Clearing m_known makes sendReports repeat the start packet until the monitor sends any request.
// The first report comes one full interval after boot.
void MonitorAgent::boot()
{
    const qint64 now = nowMs();
    m_mode = Mode::Running;
    m_known = false;
    m_scopePorts.clear();
    m_reopenAtMs.clear();
    m_device.powerOn(m_timing.counterStart);
    m_nextReportMs = now + m_timing.reportIntervalMs;
    m_lastInfoMs = now;
    emit activity(QStringLiteral("start packet"));
    sendFrame(DeviceCommand::Start, 0);
}

void MonitorAgent::silence()
{
    m_mode = Mode::Silent;
    m_scopePorts.clear();
    emit activity(QStringLiteral("silent"));
}

// Off and Rebooting go through a full boot with a start packet. Only Silent resumes in place,
// keeping counters and m_known and announcing itself with device info. Running is left as it is.
void MonitorAgent::wake()
{
    if (m_mode == Mode::Rebooting || m_mode == Mode::Off) {
        boot();
        return;
    }
    if (m_mode != Mode::Silent)
        return;
    const qint64 now = nowMs();
    m_mode = Mode::Running;
    m_nextReportMs = now + m_timing.reportIntervalMs;
    m_lastInfoMs = now;
    emit activity(QStringLiteral("awake, device info"));
    sendFrame(DeviceCommand::DeviceInfo, 0, m_device.deviceInfoText());
}

// A negative silentMs counts as 0. tick boots the device once the clock reaches m_wakeAtMs.
void MonitorAgent::restart(int silentMs)
{
    m_mode = Mode::Rebooting;
    m_scopePorts.clear();
    m_wakeAtMs = nowMs() + qMax(0, silentMs);
    emit activity(QStringLiteral("restarting, silent for %1 ms").arg(silentMs));
}

// Counts below 0 become 0 and phases below 1 ms become 1 ms. Example: flap(2, 1000) at t=0 falls
// silent at 0, wakes at 1000 (1 left), falls silent at 2000, and wakes at 3000 (0 left), after
// which it stays up.
void MonitorAgent::flap(int times, int phaseMs)
{
    m_flapsLeft = std::max(0, times);
    m_flapPhaseMs = std::max(1, phaseMs);
    m_flapNextMs = nowMs() + m_flapPhaseMs;
    emit activity(QStringLiteral("flapping %1 times, %2 ms down and %2 ms up").arg(m_flapsLeft).arg(m_flapPhaseMs));
    if (m_flapsLeft > 0 && m_mode == Mode::Running)
        silence();
}

// Datagrams that arrive while the agent is not Running are counted and dropped without parsing.
void MonitorAgent::handleDatagram(const QByteArray &datagram)
{
    if (m_mode != Mode::Running) {
        ++m_stats.ignoredWhileSilent;
        return;
    }
    const std::optional<RequestFrame> request = RequestFrame::parse(datagram);
    if (!request) {
        ++m_stats.malformedRequests;
        emit activity(QStringLiteral("dropped a malformed request of %1 bytes").arg(datagram.size()));
        return;
    }
    // The request's argument byte is read as the port number for every command.
    const quint8 port = request->argument;
    const bool portExists = m_device.port(port) != nullptr;
    auto refuse = [&] {
        ++m_stats.malformedRequests;
        emit activity(QStringLiteral("dropped request %1 for port %2, which the device lacks")
                          .arg(hexByte(request->command), hexByte(port)));
    };
    // Set by any well-formed request, even one refused below. This ends the repeated start
    // packets.
    m_known = true;

    switch (request->command) {
    case DeviceCommand::Alive:
        answer(DeviceCommand::Alive, 0);
        break;
    case DeviceCommand::DeviceInfo:
        m_lastInfoMs = nowMs();
        answer(DeviceCommand::DeviceInfo, 0, m_device.deviceInfoText());
        break;
    case DeviceCommand::PortConfig:
        if (!portExists)
            return refuse();
        answer(DeviceCommand::PortConfig, port, m_device.portConfigText(port));
        break;
    // A false return from clearCounters is treated as a port the device lacks.
    case DeviceCommand::CountersCleared:
        if (!m_device.clearCounters(port))
            return refuse();
        answer(DeviceCommand::CountersCleared, port);
        break;
    // A reset gets no answer through answer(), so the drop share never hides its status report.
    case DeviceCommand::PortStatus:
        if (!m_device.resetPort(port))
            return refuse();
        emit activity(QStringLiteral("port %1 reset").arg(port));
        // The peer connects again a moment later, as a real one redials.
        m_reopenAtMs[port] = nowMs() + m_timing.portReopenMs;
        // The dropped connection shows in a status report at once.
        sendFrame(DeviceCommand::PortStatus, 0, m_device.portStatusPayload());
        break;
    case DeviceCommand::ScopeStart:
        if (!portExists)
            return refuse();
        // Only the first scope port sets the rate baseline, so adding a second port does not
        // restart the count.
        if (m_scopePorts.empty()) {
            m_nextScopeMs = nowMs();
            m_scopeSinceMs = m_nextScopeMs;
            m_scopeDatagrams = 0;
        }
        m_scopePorts.insert(port);
        emit activity(QStringLiteral("scope started on port %1").arg(port));
        break;
    case DeviceCommand::ScopeStop:
        // Port 0 stops every running scope.
        if (port == 0)
            m_scopePorts.clear();
        else
            m_scopePorts.erase(port);
        emit activity(QStringLiteral("scope stopped on port %1").arg(port));
        break;
    // No answer frame is sent; the device goes silent for rebootMs and then boots.
    case DeviceCommand::Reboot:
        emit activity(QStringLiteral("reboot requested"));
        restart(m_timing.rebootMs);
        break;
    default:
        ++m_stats.unknownRequests;
        emit activity(QStringLiteral("ignored unknown request %1").arg(hexByte(request->command)));
        break;
    }
}

// Flap steps run first, so a wake in this tick can be followed by reports in the same tick.
void MonitorAgent::tick()
{
    const qint64 now = nowMs();
    if (m_flapsLeft > 0 && now >= m_flapNextMs) {
        m_flapNextMs = now + m_flapPhaseMs;
        if (m_mode == Mode::Silent) {
            --m_flapsLeft;
            wake();
        } else if (m_mode == Mode::Running) {
            silence();
        }
    }
    if (m_mode == Mode::Rebooting && now >= m_wakeAtMs) {
        // Returns after booting, so a fresh boot sends only its start packet in this tick.
        boot();
        return;
    }
    if (m_mode != Mode::Running)
        return;
    reopenDuePorts(now);
    if (now >= m_nextReportMs) {
        // The next report is scheduled from now, not from the missed deadline, so a late tick
        // delays later reports instead of bunching them.
        m_nextReportMs = now + m_timing.reportIntervalMs;
        sendReports(now);
    }
    if (!m_scopePorts.empty() && m_timing.scopeRate > 0) {
        // As many exchanges as the rate asks for since the scope began; after a
        // stall at most a fifth of a second's worth, never a flood.
        const qint64 due = (now - m_scopeSinceMs) * m_timing.scopeRate / 1000 - m_scopeDatagrams;
        const qint64 cap = std::max<qint64>(2, m_timing.scopeRate / 5);
        if (due > cap)
            m_scopeDatagrams += due - cap;
        const int exchanges = static_cast<int>(std::min(due, cap) / 2);
        if (exchanges > 0) {
            m_scopeDatagrams += 2 * exchanges;
            sendScopeTraffic(exchanges);
        }
    } else if (!m_scopePorts.empty() && now >= m_nextScopeMs) {
        m_nextScopeMs = now + m_timing.scopeIntervalMs;
        sendScopeTraffic();
    }
}

void MonitorAgent::setDropShare(double share)
{
    // Out-of-range shares are clamped, e.g. 1.5 becomes 1.0.
    m_dropShare = qBound(0.0, share, 1.0);
}

bool MonitorAgent::dropsAnswer()
{
    // With no drop share, no random number is drawn, so the generator's sequence is unchanged.
    if (m_dropShare <= 0.0 || !chance(m_dropShare))
        return false;
    ++m_stats.answersDropped;
    return true;
}

QString MonitorAgent::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Off: return QStringLiteral("off");
    case Mode::Running: return QStringLiteral("running");
    case Mode::Silent: return QStringLiteral("silent");
    case Mode::Rebooting: return QStringLiteral("restarting");
    }
    // Reached only for a value outside the enum; yields an empty name.
    return {};
}

void MonitorAgent::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // An invalid datagram ends the loop; anything still queued waits for the next readyRead.
        if (!datagram.isValid())
            break;
        handleDatagram(datagram.data());
    }
}

void MonitorAgent::sendFrame(quint8 command, quint8 port, const QByteArray &payload)
{
    const SimNetwork &network = m_device.network();
    // The destination is the monitor address and port held in the device's network settings, not a
    // fixed value.
    const QHostAddress destination(network.corvanelIp);
    // This simulator never sends off the machine, whatever address it was given.
    if (destination.protocol() != QAbstractSocket::IPv4Protocol || !destination.isLoopback()) {
        ++m_stats.refusedDestinations;
        // Every refusal is counted, but it is logged only when the refused address changes, so
        // repeated reports do not flood the log.
        if (m_lastRefusedDestination != network.corvanelIp) {
            m_lastRefusedDestination = network.corvanelIp;
            emit activity(QStringLiteral("not sending to %1: only loopback monitors are served").arg(network.corvanelIp));
        }
        return;
    }
    const QByteArray frame = DeviceFrame::build(m_device.mac(), command, port, payload);
    // A frame counts as sent only when the whole datagram was written.
    if (m_socket.writeDatagram(frame, destination, network.corvanelPort) == frame.size())
        ++m_stats.framesSent;
    else
        ++m_stats.sendFailures;
}

void MonitorAgent::answer(quint8 command, quint8 port, const QByteArray &payload)
{
    // A dropped answer is not counted in requestsAnswered.
    if (dropsAnswer()) {
        emit activity(QStringLiteral("answer %1 dropped on purpose").arg(hexByte(command)));
        return;
    }
    ++m_stats.requestsAnswered;
    emit activity(QStringLiteral("answer %1 port %2").arg(hexByte(command), hexByte(port)));
    sendFrame(command, port, payload);
}

void MonitorAgent::sendReports(qint64 now)
{
    // m_known is false after boot and stays so until a request arrives.
    if (!m_known) {
        // Nobody answered the start packet yet (the monitor may not be up): knock again.
        emit activity(QStringLiteral("start packet again"));
        sendFrame(DeviceCommand::Start, 0);
        return;
    }
    // Counters are advanced before they are reported, so every report shows new traffic.
    simulateTraffic();
    sendFrame(DeviceCommand::PortStatus, 0, m_device.portStatusPayload());
    // One counters frame goes out per port, numbered 1 to portCount.
    for (int port = 1; port <= m_device.portCount(); ++port)
        sendFrame(DeviceCommand::PortCounters, static_cast<quint8>(port), m_device.countersPayload(port));
    if (m_timing.infoIntervalMs > 0 && now - m_lastInfoMs >= m_timing.infoIntervalMs) {
        m_lastInfoMs = now;
        sendFrame(DeviceCommand::DeviceInfo, 0, m_device.deviceInfoText());
    }
}

QByteArray MonitorAgent::scopeRequest(int pick)
{
    // A terminal polling its instruments: text commands, and now and then a binary
    // block write of 16 to 200 bytes in all.
    static const char *const Queries[] = {"READ T1\r\n", "READ P2\r\n", "STAT?\r\n", "READ H1\r\n"};
    // Picks 0 and 1, or any pick without a rate, give a text query. Picks 2 and 3 under a rate
    // give a binary block write.
    if (m_timing.scopeRate == 0 || pick < 2)
        return QByteArray(Queries[pick % 4]);
    std::uniform_int_distribution<int> length(16, 200);
    std::uniform_int_distribution<int> byte(0, 255);
    const int n = length(m_random);
    QByteArray block = QByteArray("WRITE BLOCK ") + QByteArray::number(n) + " ";
    while (block.size() < n - 2)
        block += static_cast<char>(byte(m_random));
    // The result is always n bytes. For n = 16 the 15-byte header is cut to 14 bytes before the
    // CRLF.
    return block.left(n - 2) + "\r\n";
}

QByteArray MonitorAgent::scopeReply(int pick)
{
    std::uniform_int_distribution<int> reading(100, 999);
    QByteArray reply = QByteArray("OK ") + QByteArray::number(reading(m_random)) + "\r\n";
    // Pick 2 puts a 4-byte binary status block in front of the reply.
    if (pick == 2)
        reply = QByteArray("\x06\x01\x00\x7F", 4) + reply; // a binary status block now and then
    if (m_timing.scopeRate > 0 && pick >= 2) {
        // Longer replies under load: a line of readings, 16 to 200 bytes.
        std::uniform_int_distribution<int> length(16, 200);
        const int n = length(m_random);
        while (reply.size() < n - 2)
            reply += QByteArray::number(reading(m_random)) + ",";
        // Readings are appended until the length is reached and then cut, so the reply ends in
        // CRLF at exactly n bytes, even when the prefix made it longer.
        reply = reply.left(n - 2) + "\r\n";
    }
    return reply;
}

void MonitorAgent::sendScopeTraffic(int exchanges)
{
    for (int i = 0; i < exchanges; ++i) {
        for (int port : m_scopePorts) {
            SimPort *p = m_device.port(port);
            if (!p)
                continue;
            // The sequence grows by 2 per exchange, so pick moves to the next of four kinds with
            // each exchange, across all ports.
            const int pick = static_cast<int>((m_scopeSequence / 2) % 4);
            const QByteArray sent = scopeRequest(pick);
            const QByteArray received = scopeReply(pick);
            for (const auto &[command, data] : {std::pair{DeviceCommand::ScopeSent, sent},
                                                std::pair{DeviceCommand::ScopeReceived, received}}) {
                QByteArray payload;
                // Each payload starts with the 32-bit sequence number, low byte first; the request
                // and its reply carry consecutive numbers.
                for (int shift = 0; shift < 32; shift += 8)
                    payload += static_cast<char>((m_scopeSequence >> shift) & 0xFF);
                payload += data;
                ++m_scopeSequence;
                sendFrame(command, static_cast<quint8>(port), payload);
            }
            // The port's byte counters grow by the exchanged text, and the port is marked
            // Connected.
            p->bytesSent += static_cast<quint32>(sent.size());
            p->bytesReceived += static_cast<quint32>(received.size());
            p->state = SimPort::Connected;
        }
    }
}

void MonitorAgent::reopenDuePorts(qint64 now)
{
    bool changed = false;
    // Due entries are removed even when the device no longer has that port.
    for (auto it = m_reopenAtMs.begin(); it != m_reopenAtMs.end();) {
        if (now < it->second) {
            ++it;
            continue;
        }
        if (SimPort *p = m_device.port(it->first)) {
            p->state = SimPort::Connected;
            changed = true;
            emit activity(QStringLiteral("port %1 connected again after its reset").arg(it->first));
        }
        it = m_reopenAtMs.erase(it);
    }
    if (changed)
        sendFrame(DeviceCommand::PortStatus, 0, m_device.portStatusPayload());
}

void MonitorAgent::simulateTraffic()
{
    std::uniform_int_distribution<int> bytes(40, 2400);
    // A steady rate moves as much in every report interval; the counters wrap at
    // 2^32 as a real device's do.
    const quint32 steady = static_cast<quint32>(quint64(m_timing.counterRate) * quint64(m_timing.reportIntervalMs) / 1000);
    // Every number from 1 to portCount is dereferenced without a check, so each must have a port.
    for (int number = 1; number <= m_device.portCount(); ++number) {
        SimPort *p = m_device.port(number);
        if (p->state == SimPort::Connected) {
            p->bytesSent += m_timing.counterRate > 0 ? steady : static_cast<quint32>(bytes(m_random));
            p->bytesReceived += m_timing.counterRate > 0 ? steady : static_cast<quint32>(bytes(m_random));
            if (chance(0.02))
                ++p->parityErrors;
            if (chance(0.01))
                ++p->framingErrors;
            if (chance(0.005))
                ++p->overrunErrors;
            if (chance(0.03))
                p->state = SimPort::Closed;
        } else if (p->state == SimPort::Closed && !m_reopenAtMs.count(number) && chance(0.15)) {
            p->state = SimPort::Connected;
        }
    }
}

qint64 MonitorAgent::nowMs() const
{
    // Time comes from the injected clock, so tests can move time forward without waiting.
    return m_clock.now().toMSecsSinceEpoch();
}

bool MonitorAgent::chance(double share)
{
    // The draw is in [0, 1): a share of 0 is never hit and a share of 1 always is.
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < share;
}
