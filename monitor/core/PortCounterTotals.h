#pragma once

#include "monitor/core/PortCounterTracker.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <unordered_map>

class Engine;

// The 64-bit counter trackers of every port of every device, one set for the whole
// monitor: the metrics and the history both read the same totals, so a wrap, a clear
// or a restart is judged once and the same way for both. Fed by the engine's signals;
// made beside the engine before its first datagram by whoever builds the engine.
class PortCounterTotals final : public QObject {
    Q_OBJECT
public:
    static constexpr int Ports = 16;
    // What each of the five counters grew by between two reports.
    using Steps = std::array<quint64, PortCounters::Count>;

    explicit PortCounterTotals(Engine &engine, QObject *parent = nullptr);
    ~PortCounterTotals() override;

    // The tracker of port 1..16 of a device, made on first use. Its address stays the
    // same for the life of this object.
    PortCounterTracker &tracker(const QString &mac, int port);

signals:
    // A report of a port was taken in. `steps` is what the totals grew by; all zero when
    // they started again (the first report, after a clear or a restart), so a reset never
    // reads as a negative rate or a spike of everything counted since the device started.
    void advanced(const QString &mac, int port, const PortCounterTotals::Steps &steps, bool restarted);

private:
    using DevicePorts = std::array<PortCounterTracker, Ports>;
    DevicePorts &device(const QString &mac);

    // The engine tells only of devices it keeps: a bounded number.
    std::unordered_map<QString, std::unique_ptr<DevicePorts>> m_devices;
};
