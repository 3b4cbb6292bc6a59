/*
 * Renders the /metrics page in two passes. The first pass gathers one Row per device in the
 * engine's table: its facts, its state, when it was last heard, its collector record and how many
 * ports to show. The second pass writes the metric families one after another, each followed by
 * its samples for every device or port, so that a family's samples stay together. Device samples
 * use the record's cached mac labels, and port samples use its mac-and-port labels. Families for
 * the monitor as a whole come last: datagram counts, devices by state, build and start time.
 */
#include "monitor/ops/MetricsPage.h"

#include "monitor/core/Engine.h"
#include "monitor/core/PortState.h"
#include "monitor/ops/ExpositionWriter.h"
#include "monitor/ops/MetricsCollector.h"

#include <array>
#include <vector>

namespace {

constexpr int Ports = MetricsCollector::Ports;
using Type = ExpositionWriter::Type;

// One device as the page shows it, gathered before the families are written.
struct Row {
    Engine::DeviceFacts facts;
    bool up = false;
    QDateTime lastHeard;
    const MetricsCollector::Device *record = nullptr;
    int ports = 0; // ports 1..ports are shown
};

// Milliseconds since the epoch become fractional seconds: 1500 ms gives 1.5.
double seconds(const QDateTime &time) { return double(time.toMSecsSinceEpoch()) / 1000.0; }

struct CounterFamily {
    const char *name;
    const char *help;
    const char *unit;
    PortCounters::Index index;
};
// Each entry is written as one counter family whose sample is the port tracker's total at `index`.
// An empty unit passes no unit.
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
        row.up = m_engine.deviceState(facts.mac).up;
        row.lastHeard = m_engine.lastHeard(facts.mac);
        // Calling device() here makes a record for any table device the collector has not yet
        // heard from.
        row.record = &m_collector.device(facts.mac);
        // The ports the device says it has, and any it reported counters for.
        row.ports = facts.ports;
        // The scan runs from port 16 downward, and the first reporting port above facts.ports
        // raises the count. For example, 8 declared ports and a report on port 12 give 12 shown
        // ports. Ports 9 to 11 then get state and reset samples, but no counter samples.
        for (int p = Ports; p > row.ports; --p)
            if (row.record->ports[size_t(p - 1)].counters.hasReport()) {
                row.ports = p;
                break;
            }
        portCount += row.ports;
        rows.push_back(std::move(row));
    }
    // Port p is stored at index p - 1.
    auto port = [](const Row &row, int p) -> const MetricsCollector::Port & { return row.record->ports[size_t(p - 1)]; };
    auto portLabels = [](const Row &row, int p) -> const QByteArray & { return row.record->portLabels[size_t(p - 1)]; };

    // About 70 bytes a port line and 8 lines a port.
    ExpositionWriter w(format, qsizetype(portCount) * 8 * 72 + qsizetype(rows.size()) * 700 + 4096);

    // The value is 1 for up and 0 for failed.
    w.family("corvanel_device_up", Type::Gauge, "Whether the monitor counts the device as up (1) or failed (0), as its tree icon shows.");
    for (const Row &row : rows)
        w.sample(row.record->macLabels, quint64(row.up ? 1 : 0));

    w.family("corvanel_device", Type::Info, "The device's name, place in the tree, address, model and firmware.");
    for (const Row &row : rows) {
        const Engine::DeviceFacts &f = row.facts;
        // The info labels are built fresh on each render from the facts, unlike the cached mac
        // labels. The value is always 1, because the information is in the labels.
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
    // A device not heard from since the monitor started has an invalid time and gets no sample.
    for (const Row &row : rows)
        if (row.lastHeard.isValid())
            w.sample(row.record->macLabels, seconds(row.lastHeard));

    w.family("corvanel_device_alive_misses", Type::Gauge, "Alive requests the device left unanswered since its last datagram.");
    for (const Row &row : rows)
        w.sample(row.record->macLabels, quint64(row.facts.aliveMisses));

    w.family("corvanel_device_failures", Type::Counter, "Times the device went from up to failed since the monitor started.");
    for (const Row &row : rows)
        w.sample(row.record->macLabels, row.record->failures);

    w.family("corvanel_device_starts", Type::Counter, "Start packets of the device since the monitor started.");
    for (const Row &row : rows)
        w.sample(row.record->macLabels, row.record->starts);

    w.family("corvanel_port_connected", Type::Gauge,
             "Whether the port's peer is connected (1) or not (0), by the device's last port status report.");
    // Any state other than Connected writes 0: not used, closed, or not known (-1).
    for (const Row &row : rows)
        for (int p = 1; p <= row.ports; ++p)
            w.sample(portLabels(row, p), quint64(port(row, p).state == PortState::Connected ? 1 : 0));

    // A port without a counter report gets no sample in these five families, rather than a 0.
    for (const CounterFamily &family : CounterFamilies) {
        w.family(family.name, Type::Counter, family.help, family.unit);
        for (const Row &row : rows)
            for (int p = 1; p <= row.ports; ++p)
                if (port(row, p).counters.hasReport())
                    w.sample(portLabels(row, p), port(row, p).counters.total(family.index));
    }

    w.family("corvanel_port_reset_requests", Type::Counter, "Port resets the operator asked for (zero again after a counters clear).");
    // Reset requests are written for every shown port, zero included.
    for (const Row &row : rows)
        for (int p = 1; p <= row.ports; ++p)
            w.sample(portLabels(row, p), port(row, p).resetRequests);

    const Engine::Counters &c = m_engine.counters();
    w.family("corvanel_datagrams_received", Type::Counter, "Datagrams the monitor read from its UDP port.");
    w.sample({}, c.received);
    w.family("corvanel_datagrams_handled", Type::Counter, "Datagrams the monitor read and handled.");
    w.sample({}, c.handled);
    w.family("corvanel_datagrams_dropped", Type::Counter,
             "Datagrams dropped: malformed (read, could not be used), unknown_device (reports of devices the monitor "
             "does not keep, counted among the handled ones), receive_buffer_full (lost before the monitor read them).");
    // The malformed reason uses the engine's dropped count, and unknown_device uses its count of
    // dropped unknown reports.
    w.sample(ExpositionWriter::labels({{"reason", u"malformed"}}), c.dropped);
    w.sample(ExpositionWriter::labels({{"reason", u"unknown_device"}}), c.unknownReportsDropped);
    // The receive_buffer_full sample is written only when the engine can give that number.
    if (const std::optional<quint64> lost = m_engine.receiveBufferDrops())
        w.sample(ExpositionWriter::labels({{"reason", u"receive_buffer_full"}}), *lost);

    // The failed count is the rest of the rows: 10 devices with 7 up gives failed 3.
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
