/*
 * Keeps one tracker per port of each device and turns the engine's signals into tracker calls.
 * Starts and clears mark trackers as reset. Each counter report is fed into its tracker and
 * re-emitted as advanced, with how much the totals grew.
 */
#include "monitor/core/PortCounterTotals.h"

#include "monitor/core/Engine.h"

PortCounterTotals::PortCounterTotals(Engine &engine, QObject *parent) : QObject(parent)
{
    connect(&engine, &Engine::deviceStarted, this, [this](const QString &mac) {
        // A device that starts begins its counters again.
        for (PortCounterTracker &t : device(mac))
            t.markReset();
    });
    connect(&engine, &Engine::countersCleared, this, [this](const QString &mac, int number) {
        // A number of 0 marks all 16 ports; any other number marks only that port.
        for (int n = 1; n <= Ports; ++n)
            if (number == 0 || number == n)
                tracker(mac, n).markReset();
    });
    connect(&engine, &Engine::countersReported, this, [this](const QString &mac, int number, const PortCounters &counters) {
        if (number < 1 || number > Ports)
            return;
        PortCounterTracker &t = tracker(mac, number);
        const Steps before = t.totals();
        const bool restarted = t.report(counters);
        Steps steps{};
        if (!restarted)
            for (int i = 0; i < PortCounters::Count; ++i)
                steps[size_t(i)] = t.totals()[size_t(i)] - before[size_t(i)];
        emit advanced(mac, number, steps, restarted);
    });
}

PortCounterTotals::~PortCounterTotals() = default;

PortCounterTotals::DevicePorts &PortCounterTotals::device(const QString &mac)
{
    // operator[] first inserts an empty pointer for a new MAC, which is then filled, so each
    // device gets its array once.
    std::unique_ptr<DevicePorts> &ports = m_devices[mac];
    if (!ports)
        ports = std::make_unique<DevicePorts>();
    return *ports;
}

PortCounterTracker &PortCounterTotals::tracker(const QString &mac, int port)
{
    Q_ASSERT(port >= 1 && port <= Ports);
    // qBound keeps the index inside the array when Q_ASSERT is compiled out.
    return device(mac)[size_t(qBound(1, port, Ports) - 1)];
}
