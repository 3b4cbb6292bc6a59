#include "monitor/ops/MetricsPage.h"

#include "monitor/core/Engine.h"
#include "monitor/ops/ExpositionWriter.h"
#include "monitor/ops/MetricsCollector.h"

#include <array>
#include <vector>

namespace {

constexpr int Ports = MetricsCollector::Ports;
using Type = ExpositionWriter::Type;

// Key names and label texts of the ports, made once.
struct PortTexts {
    std::array<QString, Ports + 1> number; // "01" to "16"
    std::array<QString, Ports + 1> led;    // PORT_LED_nn
    std::array<QString, Ports + 1> resets; // PORT_COUNT_RS_nn
    PortTexts()
    {
        for (int p = 1; p <= Ports; ++p) {
            number[p] = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            led[p] = QStringLiteral("PORT_LED_") + number[p];
            resets[p] = QStringLiteral("PORT_COUNT_RS_") + number[p];
        }
    }
};
const PortTexts &portTexts()
{
    static const PortTexts texts;
    return texts;
}

// One device as the page shows it, gathered before the families are written.
struct Row {
    Engine::DeviceFacts facts;
    QByteArray macLabels;
    bool up = false;
    QDateTime lastHeard;
    const MetricsCollector::Device *counts = nullptr;
    int ports = 0; // ports 1..ports are shown
    std::array<QByteArray, Ports + 1> portLabels;
    std::array<bool, Ports + 1> connected{};
    std::array<quint64, Ports + 1> resetRequests{};
};

double seconds(const QDateTime &time) { return double(time.toMSecsSinceEpoch()) / 1000.0; }

struct CounterFamily {
    const char *name;
    const char *help;
    const char *unit;
    PortCounters::Index index;
};
const CounterFamily CounterFamilies[] = {
    {"corvanel_port_transmit_bytes", "Bytes the port sent, across the device's 32-bit wraps.", "bytes",
     PortCounters::TransmitBytes},
    {"corvanel_port_receive_bytes", "Bytes the port received, across the device's 32-bit wraps.", "bytes",
     PortCounters::ReceiveBytes},
    {"corvanel_port_parity_errors", "Parity errors of the port.", "", PortCounters::ParityErrors},
    {"corvanel_port_framing_errors", "Framing errors of the port.", "", PortCounters::FramingErrors},
    {"corvanel_port_overrun_errors", "Overrun errors of the port.", "", PortCounters::OverrunErrors},
};

} // namespace

QByteArray MetricsPage::render(ExpositionFormat format) const
{
    const QList<Engine::DeviceFacts> devices = m_engine.devices();
    std::vector<Row> rows;
    rows.reserve(size_t(devices.size()));
    int portCount = 0;
    for (const Engine::DeviceFacts &facts : devices) {
        Row row;
        row.facts = facts;
        row.macLabels = ExpositionWriter::labels({{"mac", facts.mac}});
        row.up = m_engine.deviceState(facts.mac).up;
        row.lastHeard = m_engine.lastHeard(facts.mac);
        row.counts = m_collector.device(facts.mac);
        // The ports the device says it has, and any it reported counters for.
        row.ports = facts.ports;
        if (row.counts)
            for (int p = Ports; p > row.ports; --p)
                if (row.counts->ports[size_t(p - 1)].hasReport()) {
                    row.ports = p;
                    break;
                }
        for (int p = 1; p <= row.ports; ++p) {
            row.portLabels[p] = ExpositionWriter::labels({{"mac", facts.mac}, {"port", portTexts().number[p]}});
            row.connected[p] = m_engine.detailValue(facts.mac, portTexts().led[p]) == QLatin1String("02");
            bool ok = false;
            const qulonglong resets = m_engine.detailValue(facts.mac, portTexts().resets[p]).trimmed().toULongLong(&ok);
            row.resetRequests[p] = ok ? resets : 0;
        }
        portCount += row.ports;
        rows.push_back(std::move(row));
    }

    // About 80 bytes a port line and 7 lines a port.
    ExpositionWriter w(format, qsizetype(portCount) * 7 * 80 + qsizetype(rows.size()) * 600 + 4096);

    w.family("corvanel_device_up", Type::Gauge, "Whether the monitor counts the device as up (1) or failed (0), as its tree icon shows.");
    for (const Row &row : rows)
        w.sample(row.macLabels, quint64(row.up ? 1 : 0));

    w.family("corvanel_device", Type::Info, "The device's name, place in the tree, address, model and firmware.");
    for (const Row &row : rows) {
        const Engine::DeviceFacts &f = row.facts;
        w.sample(ExpositionWriter::labels({{"mac", f.mac},
                                           {"name", f.name},
                                           {"group", f.group},
                                           {"subgroup", f.subGroup},
                                           {"ip", f.ip},
                                           {"model", f.model},
                                           {"firmware", f.firmware}}),
                 quint64(1));
    }

    w.family("corvanel_device_last_seen_timestamp_seconds", Type::Gauge,
             "When the last datagram of the device arrived (devices heard since the monitor started).", "seconds");
    for (const Row &row : rows)
        if (row.lastHeard.isValid())
            w.sample(row.macLabels, seconds(row.lastHeard));

    w.family("corvanel_device_alive_misses", Type::Gauge, "Alive requests the device left unanswered since its last datagram.");
    for (const Row &row : rows)
        w.sample(row.macLabels, quint64(row.facts.aliveMisses));

    w.family("corvanel_device_failures", Type::Counter, "Times the device went from up to failed since the monitor started.");
    for (const Row &row : rows)
        w.sample(row.macLabels, row.counts ? row.counts->failures : 0);

    w.family("corvanel_device_starts", Type::Counter, "Start packets of the device since the monitor started.");
    for (const Row &row : rows)
        w.sample(row.macLabels, row.counts ? row.counts->starts : 0);

    w.family("corvanel_port_connected", Type::Gauge, "Whether the port's peer is connected (1) or not (0), by the last port status.");
    for (const Row &row : rows)
        for (int p = 1; p <= row.ports; ++p)
            w.sample(row.portLabels[p], quint64(row.connected[p] ? 1 : 0));

    for (const CounterFamily &family : CounterFamilies) {
        w.family(family.name, Type::Counter, family.help, family.unit);
        for (const Row &row : rows) {
            if (!row.counts)
                continue;
            for (int p = 1; p <= row.ports; ++p) {
                const PortCounterTracker &tracker = row.counts->ports[size_t(p - 1)];
                if (tracker.hasReport())
                    w.sample(row.portLabels[p], tracker.total(family.index));
            }
        }
    }

    w.family("corvanel_port_reset_requests", Type::Counter, "Port resets the operator asked for (zero again after a counters clear).");
    for (const Row &row : rows)
        for (int p = 1; p <= row.ports; ++p)
            w.sample(row.portLabels[p], row.resetRequests[p]);

    const Engine::Counters &c = m_engine.counters();
    w.family("corvanel_datagrams_received", Type::Counter, "Datagrams the monitor read from its UDP port.");
    w.sample({}, c.received);
    w.family("corvanel_datagrams_handled", Type::Counter, "Datagrams the monitor read and handled.");
    w.sample({}, c.handled);
    w.family("corvanel_datagrams_dropped", Type::Counter,
             "Datagrams dropped: malformed (read, could not be used), unknown_device (reports of devices the monitor "
             "does not keep, counted among the handled ones), receive_buffer_full (lost before the monitor read them).");
    w.sample(ExpositionWriter::labels({{"reason", u"malformed"}}), c.dropped);
    w.sample(ExpositionWriter::labels({{"reason", u"unknown_device"}}), c.unknownReportsDropped);
    if (const std::optional<quint64> lost = m_engine.receiveBufferDrops())
        w.sample(ExpositionWriter::labels({{"reason", u"receive_buffer_full"}}), *lost);

    quint64 up = 0;
    for (const Row &row : rows)
        up += row.up ? 1 : 0;
    w.family("corvanel_devices", Type::Gauge, "Devices in the monitor's table by state.");
    w.sample(ExpositionWriter::labels({{"state", u"up"}}), up);
    w.sample(ExpositionWriter::labels({{"state", u"failed"}}), quint64(rows.size()) - up);

    w.family("corvanel_build", Type::Info, "The monitor's version.");
    w.sample(ExpositionWriter::labels({{"version", QStringLiteral(CORVANEL_VERSION_TEXT)}}), quint64(1));
    w.family("corvanel_start_time_seconds", Type::Gauge, "When the monitor started.", "seconds");
    w.sample({}, seconds(m_engine.startedAt()));

    return w.finish();
}
