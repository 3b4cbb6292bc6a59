#include "monitor/ops/MetricsCollector.h"

#include "monitor/core/Engine.h"

MetricsCollector::MetricsCollector(Engine &engine, QObject *parent) : QObject(parent)
{
    connect(&engine, &Engine::deviceStarted, this, &MetricsCollector::started);
    connect(&engine, &Engine::deviceStateChanged, this,
            [this](const QString &mac, bool up, const QDateTime &) { stateChanged(mac, up); });
    connect(&engine, &Engine::countersReported, this, &MetricsCollector::reported);
    connect(&engine, &Engine::countersCleared, this, &MetricsCollector::cleared);
}

const MetricsCollector::Device *MetricsCollector::device(const QString &mac) const
{
    const auto it = m_devices.constFind(mac);
    return it == m_devices.constEnd() ? nullptr : &*it;
}

void MetricsCollector::started(const QString &mac)
{
    Device &device = m_devices[mac];
    ++device.starts;
    // A device that starts begins its counters again.
    for (PortCounterTracker &port : device.ports)
        port.markReset();
}

void MetricsCollector::stateChanged(const QString &mac, bool up)
{
    if (!up)
        ++m_devices[mac].failures;
}

void MetricsCollector::reported(const QString &mac, int port, const PortCounters &counters)
{
    if (port < 1 || port > Ports)
        return;
    m_devices[mac].ports[size_t(port - 1)].report(counters);
}

void MetricsCollector::cleared(const QString &mac, int port)
{
    if (port < 0 || port > Ports)
        return;
    Device &device = m_devices[mac];
    if (port == 0) {
        for (PortCounterTracker &tracker : device.ports)
            tracker.markReset();
    } else {
        device.ports[size_t(port - 1)].markReset();
    }
}
