/*
 * Keeps, per port, a ring of up to 16 timestamped transmit and receive totals. A sample is read
 * from the metrics collector each time the engine reports counters. rate() turns the newest sample
 * and the oldest sample within the window into bytes per second. All of a device's rings are
 * dropped when it fails.
 */
#include "monitor/ops/PortRates.h"

#include "common/Clock.h"
#include "monitor/core/Engine.h"
#include "monitor/ops/MetricsCollector.h"

PortRates::PortRates(Engine &engine, const MetricsCollector &collector, int windowMs, QObject *parent)
    : QObject(parent), m_clock(engine.clock()), m_collector(collector), m_windowMs(windowMs)
{
    connect(&engine, &Engine::countersReported, this,
            [this](const QString &mac, int port, const PortCounters &) { reported(mac, port); });
    // A failed device's last rates say nothing of now.
    connect(&engine, &Engine::deviceStateChanged, this, [this](const QString &mac, bool up, const QDateTime &) {
        if (!up)
            m_devices.remove(mac);
    });
}

void PortRates::reported(const QString &mac, int port)
{
    if (port < 1 || port > Ports)
        return;
    const MetricsCollector::Device *counts = m_collector.find(mac);
    // Without a collector record or a report there is nothing to sample; the collector's own slot
    // is expected to have run first.
    if (!counts)
        return;
    const PortCounterTracker &tracker = counts->ports[size_t(port - 1)].counters;
    if (!tracker.hasReport())
        return;
    Port &p = m_devices[mac][size_t(port - 1)];
    // A changed restart count means the totals started again, so the older samples are discarded.
    if (p.count > 0 && p.restarts != tracker.restarts())
        p.count = 0; // the totals started again: nothing before compares with what follows
    p.restarts = tracker.restarts();
    p.samples[size_t(p.next)] = {m_clock.now().toMSecsSinceEpoch(), tracker.total(PortCounters::TransmitBytes),
                                 tracker.total(PortCounters::ReceiveBytes)};
    p.next = (p.next + 1) % Port::Capacity;
    // Once full, the ring overwrites its oldest sample, and count stays at 16.
    p.count = std::min(p.count + 1, int(Port::Capacity));
}

PortRates::Rate PortRates::rate(const QString &mac, int port) const
{
    if (port < 1 || port > Ports)
        return {};
    const auto device = m_devices.constFind(mac);
    if (device == m_devices.constEnd())
        return {};
    const Port &p = (*device)[size_t(port - 1)];
    // A rate needs at least two samples.
    if (p.count < 2)
        return {};
    const Sample &newest = p.newest();
    if (m_clock.now().toMSecsSinceEpoch() - newest.ms > m_windowMs)
        return {}; // it stopped reporting
    // The oldest report within the window before the newest.
    const Sample *oldest = nullptr;
    // The walk goes back from the newest sample. With a 10000 ms window, a newest sample at 20000
    // and older ones at 18000, 14000 and 9000, it stops at 9000 (11000 ms before the newest). The
    // oldest kept is then 14000, which spans 6 s.
    for (int back = 1; back < p.count; ++back) {
        const Sample &s = p.newest(back);
        if (newest.ms - s.ms > m_windowMs)
            break;
        oldest = &s;
    }
    // No rate is given when only the newest sample lies within the window, or when the timestamps
    // are equal, which would divide by zero.
    if (!oldest || newest.ms <= oldest->ms)
        return {};
    const double seconds = double(newest.ms - oldest->ms) / 1000.0;
    // For example, 600000 more transmitted bytes over 6 s give 100000 B/s.
    return {double(newest.transmit - oldest->transmit) / seconds, double(newest.receive - oldest->receive) / seconds};
}
