/*
 * Runs a fleet of simulated devices on loopback. start checks the options, then builds, for each
 * index from 1, a SimDevice and a MonitorAgent bound to its own address or port. resolveOptions
 * then checks every device selector and schedules timed faults, after which the agents boot and
 * the timer starts. tick fires due faults and ticks every agent, and executeCommand lets control
 * lines silence, wake or restart single devices. Index N lives at position N-1 in both m_devices
 * and m_agents.
 */
#include "sim/logic/Fleet.h"

#include "common/Clock.h"
#include "sim/logic/MonitorAgent.h"
#include "sim/logic/SimDevice.h"
#include "tool/protocol/FieldCodec.h"

#include <array>

namespace {

struct ModelLine {
    const char *model;
    int ports;
};
// Models repeat in this order by index: index 6 wraps to (6-1)%5 = 0, a CB-1100 with one port.
const std::array<ModelLine, 5> Models = {{{"CB-1100", 1}, {"CB-2200", 2}, {"CB-4400", 4}, {"CB-8800", 8}, {"CB-1600", 16}}};
// Site names repeat every ten devices, so index 12 takes Sites[1].
const std::array<const char *, 10> Sites = {"Boiler", "Press", "Kiln", "창고", "Dock", "Pump", "Gate", "Mixer", "냉각탑", "Scale"};

// Keeps only letters and digits, upper-cased: "02:cb:00:00:00:07" becomes "02CB00000007".
QString normalisedMac(const QString &text)
{
    QString mac;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            mac += c.toUpper();
    }
    return mac;
}

} // namespace

Fleet::Fleet(FleetOptions options, const Clock &clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(clock)
{
    m_timer.setInterval(m_options.tickMs);
    connect(&m_timer, &QTimer::timeout, this, &Fleet::tick);
}

Fleet::~Fleet() = default;

QByteArray Fleet::macFor(int index)
{
    // Locally administered addresses, so no real vendor's range is claimed.
    QByteArray mac("\x02\xCB\x00\x00\x00\x00", 6);
    // The index goes into the last two bytes, high byte first: index 300 gives 0x01, 0x2C.
    mac[4] = static_cast<char>((index >> 8) & 0xFF);
    mac[5] = static_cast<char>(index & 0xFF);
    return mac;
}

QString Fleet::modelFor(int index)
{
    return QString::fromLatin1(Models[static_cast<std::size_t>((index - 1) % Models.size())].model);
}

int Fleet::portCountFor(int index)
{
    return Models[static_cast<std::size_t>((index - 1) % Models.size())].ports;
}

QString Fleet::nameFor(int index)
{
    // The index is zero-padded to two digits: index 4 gives "창고-04", index 12 gives "Press-12".
    return QStringLiteral("%1-%2").arg(QString::fromUtf8(Sites[static_cast<std::size_t>((index - 1) % Sites.size())]))
        .arg(index, 2, 10, QLatin1Char('0'));
}

bool Fleet::start(QString *error)
{
    // Failures report through error only when a pointer is given; the return value alone says
    // whether start succeeded.
    if (m_options.deviceCount < 1 || m_options.deviceCount > FleetOptions::MaxDevices) {
        if (error)
            *error = QStringLiteral("the fleet holds 1 to %1 devices").arg(FleetOptions::MaxDevices);
        return false;
    }
    // Only IPv4 loopback is accepted; an IPv6 loopback address is refused too.
    if (!m_options.monitorAddress.isLoopback() || m_options.monitorAddress.protocol() != QAbstractSocket::IPv4Protocol) {
        if (error)
            *error = QStringLiteral("the monitor address must be a loopback address (127.0.0.0/8)");
        return false;
    }

    MonitorAgent::Timing timing;
    timing.reportIntervalMs = m_options.reportIntervalMs;
    timing.infoIntervalMs = m_options.infoIntervalMs;
    timing.scopeIntervalMs = m_options.scopeIntervalMs;
    timing.scopeRate = m_options.scopeRate;
    timing.rebootMs = m_options.rebootMs;

    for (int index = 1; index <= m_options.deviceCount; ++index) {
        int ports = portCountFor(index);
        // Every matching entry is applied in turn, so the last one naming a device wins.
        for (const auto &count : m_options.portCounts) {
            if (selects(count.device, index))
                ports = count.ports;
        }
        auto device = std::make_unique<SimDevice>(macFor(index), modelFor(index), ports);
        // A device keeps the flag once any selector names it.
        for (const QString &selector : m_options.badChoices)
            device->setAnswersBadChoice(device->answersBadChoice() || selects(selector, index));
        for (const QString &selector : m_options.repeatedAnswers)
            device->setRepeatsAnswers(device->repeatsAnswers() || selects(selector, index));
        // Without sameAddress each device gets its own address, 127.0.1.N, and all share one port.
        const QHostAddress local = m_options.sameAddress
                                       ? QHostAddress(QHostAddress::LocalHost)
                                       : QHostAddress(QStringLiteral("127.0.1.%1").arg(index));
        quint16 localPort = m_options.devicePort;
        // Sharing an address needs distinct ports: devicePort 5000 puts device 3 on 5002. A port
        // of 0 is passed through unchanged for every device.
        if (localPort != 0 && m_options.sameAddress)
            localPort = static_cast<quint16>(localPort + index - 1);

        SimNetwork network = device->network();
        network.ip = local.toString();
        network.corvanelIp = m_options.monitorAddress.toString();
        network.corvanelPort = m_options.monitorPort;
        // The larger models have a second (LAN) network port, bridged off.
        if (portCountFor(index) >= 8) {
            network.lanPortPresent = true;
            network.lanIp = QStringLiteral("172.16.%1.1").arg(index);
            network.lanMask = QStringLiteral("255.255.255.0");
        }
        device->setNetwork(network);
        device->setName(nameFor(index));
        // As with port counts, the last name entry matching the device wins.
        for (const auto &name : m_options.names) {
            if (selects(name.device, index))
                device->setName(QString::fromUtf8(name.bytes));
        }
        for (const auto &alias : m_options.aliases) {
            if (!selects(alias.device, index))
                continue;
            SimPort *port = device->port(alias.port);
            // An alias for a port the device lacks stops start with an error.
            if (!port) {
                if (error)
                    *error = QStringLiteral("device %1 has no port %2").arg(index).arg(alias.port);
                return false;
            }
            port->alias = FieldCodec::aliasText(alias.bytes);
        }

        // Each agent gets its own seed, the option seed times 7919 plus the index, so devices
        // differ yet runs repeat.
        auto agent = std::make_unique<MonitorAgent>(*device, m_clock, timing, m_options.seed * 7919u + static_cast<quint32>(index));
        QString bindError;
        if (!agent->open(local, localPort, &bindError)) {
            if (error)
                *error = QStringLiteral("device %1: %2").arg(index).arg(bindError);
            return false;
        }
        if (m_options.verbose) {
            const QString prefix = QStringLiteral("device %1 %2: ").arg(index).arg(device->macText());
            // The prefix is captured by value, so each device's lines keep their own label.
            connect(agent.get(), &MonitorAgent::activity, this, [this, prefix](const QString &line) {
                emit logLine(prefix + line);
            });
        }
        m_devices.push_back(std::move(device));
        m_agents.push_back(std::move(agent));
    }

    // Runs only after every device exists, because findDevice searches m_devices; a selector
    // naming no device fails start before any agent boots.
    if (!resolveOptions(error))
        return false;
    // Booting waits until all agents are open and all options are checked.
    for (auto &agent : m_agents)
        agent->boot();
    m_timer.start();
    return true;
}

// Used while the fleet is still being built, so it matches against the computed MAC rather than
// the device list.
bool Fleet::selects(const QString &selector, int index)
{
    bool isNumber = false;
    const int number = selector.trimmed().toInt(&isNumber);
    if (isNumber)
        return number == index;
    return normalisedMac(selector) == QString::fromLatin1(macFor(index).toHex()).toUpper();
}

bool Fleet::resolveOptions(QString *error)
{
    const qint64 now = nowMs();
    // Sets the index, returns false on no match, and fills error when one is asked for.
    auto resolve = [&](const QString &selector, int *index) {
        *index = findDevice(selector);
        if (*index == 0 && error)
            *error = QStringLiteral("no device \"%1\" in a fleet of %2").arg(selector).arg(deviceCount());
        return *index != 0;
    };
    for (const auto &fault : m_options.silentAfter) {
        int index = 0;
        if (!resolve(fault.device, &index))
            return false;
        // The fault time is counted from the moment options are resolved, not from when the fleet
        // was created.
        m_faults.push_back({index, now + fault.afterMs, false, false});
    }
    for (const auto &fault : m_options.restartAfter) {
        int index = 0;
        if (!resolve(fault.device, &index))
            return false;
        m_faults.push_back({index, now + fault.afterMs, true, false});
    }
    // Port counts, bad choices, repeated answers, names and aliases were already applied through
    // selects; these loops only make sure each selector names a real device.
    for (const auto &count : m_options.portCounts) {
        int index = 0;
        if (!resolve(count.device, &index))
            return false;
    }
    for (const auto *selectors : {&m_options.badChoices, &m_options.repeatedAnswers}) {
        for (const QString &selector : *selectors) {
            int index = 0;
            if (!resolve(selector, &index))
                return false;
        }
    }
    for (const auto *texts : {&m_options.names, &m_options.aliases}) {
        for (const auto &text : *texts) {
            int index = 0;
            if (!resolve(text.device, &index))
                return false;
        }
    }
    for (const auto &drop : m_options.drops) {
        // A drop entry with no device applies its share to every agent.
        if (drop.device.isEmpty()) {
            for (auto &agent : m_agents)
                agent->setDropShare(drop.share);
            continue;
        }
        int index = 0;
        if (!resolve(drop.device, &index))
            return false;
        agent(index).setDropShare(drop.share);
    }
    return true;
}

void Fleet::tick()
{
    const qint64 now = nowMs();
    for (PendingFault &fault : m_faults) {
        // Each fault fires once; done keeps it from firing again on later ticks.
        if (fault.done || now < fault.atMs)
            continue;
        fault.done = true;
        MonitorAgent &target = agent(fault.device);
        if (m_options.verbose)
            emit logLine(QStringLiteral("device %1: scheduled %2").arg(fault.device).arg(fault.restart ? "restart" : "silence"));
        if (fault.restart)
            target.restart(m_options.rebootMs);
        else
            target.silence();
    }
    for (auto &agent : m_agents)
        agent->tick();
}

QString Fleet::executeCommand(const QString &line)
{
    // Whitespace is collapsed first, so extra spaces or tabs between words do not matter.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString command = words.first().toLower();
    if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
        emit quitRequested();
        // The reply still comes back after quitRequested is emitted.
        return QStringLiteral("ok quit");
    }
    if (command == QLatin1String("list"))
        return describe().join(QLatin1Char('\n'));
    if (command == QLatin1String("help"))
        return QStringLiteral("commands: silent N | wake N | restart N [SECONDS] | list | quit (N: index 1..%1 or MAC)")
            .arg(deviceCount());

    const bool known = command == QLatin1String("silent") || command == QLatin1String("wake")
                       || command == QLatin1String("restart");
    if (!known)
        return QStringLiteral("error: unknown command \"%1\" (try help)").arg(words.first());
    if (words.size() < 2)
        return QStringLiteral("error: %1 needs a device index or MAC").arg(command);
    // Accepts an index or a MAC in any separator style; 0 means not found.
    const int index = findDevice(words.at(1));
    if (index == 0)
        return QStringLiteral("error: no device \"%1\" in a fleet of %2").arg(words.at(1)).arg(deviceCount());

    MonitorAgent &target = agent(index);
    if (command == QLatin1String("silent")) {
        target.silence();
    } else if (command == QLatin1String("wake")) {
        target.wake();
    } else {
        // Defaults to the reboot time: "restart 3 2.5" instead keeps device 3 silent for 2500 ms.
        int silentMs = m_options.rebootMs;
        if (words.size() >= 3) {
            bool ok = false;
            const double seconds = words.at(2).toDouble(&ok);
            // Negative values, values over a day and non-numbers are refused before any restart.
            if (!ok || seconds < 0 || seconds > 86400)
                return QStringLiteral("error: \"%1\" is not a number of seconds").arg(words.at(2));
            silentMs = static_cast<int>(seconds * 1000);
        }
        target.restart(silentMs);
    }
    return QStringLiteral("ok %1 %2").arg(command).arg(index);
}

SimDevice &Fleet::device(int index)
{
    // The range check is an assertion only, so callers pass indices already checked by findDevice.
    Q_ASSERT(index >= 1 && index <= deviceCount());
    return *m_devices[static_cast<std::size_t>(index - 1)];
}

MonitorAgent &Fleet::agent(int index)
{
    Q_ASSERT(index >= 1 && index <= deviceCount());
    return *m_agents[static_cast<std::size_t>(index - 1)];
}

int Fleet::findDevice(const QString &selector) const
{
    const QString text = selector.trimmed();
    bool isNumber = false;
    const int index = text.toInt(&isNumber);
    // A number outside 1 to the device count returns 0, the same result as no match.
    if (isNumber)
        return (index >= 1 && index <= deviceCount()) ? index : 0;
    const QString mac = normalisedMac(text);
    for (int i = 0; i < deviceCount(); ++i) {
        // Each device's macText is compared with the normalised text, and the first match gives
        // its 1-based index.
        if (m_devices[static_cast<std::size_t>(i)]->macText() == mac)
            return i + 1;
    }
    return 0;
}

QStringList Fleet::describe() const
{
    QStringList lines;
    for (int i = 0; i < deviceCount(); ++i) {
        const SimDevice &d = *m_devices[static_cast<std::size_t>(i)];
        const MonitorAgent &a = *m_agents[static_cast<std::size_t>(i)];
        // Each line holds the index, MAC, bound address and port, model, port count, name and
        // agent mode.
        lines << QStringLiteral("%1 %2 %3:%4 %5 ports=%6 name=%7 %8")
                     .arg(i + 1)
                     .arg(d.macText(), a.localAddress().toString())
                     .arg(a.localPort())
                     .arg(d.model())
                     .arg(d.portCount())
                     .arg(d.name(), MonitorAgent::modeName(a.mode()));
    }
    return lines;
}

qint64 Fleet::nowMs() const
{
    // Times come from the injected Clock rather than the system clock.
    return m_clock.now().toMSecsSinceEpoch();
}
