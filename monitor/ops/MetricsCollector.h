#pragma once

#include "monitor/core/PortCounterTracker.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>

class Engine;

// What the metrics count that the engine does not keep: per device its starts and
// failures since the monitor started, and per port the 64-bit totals of its
// counters across the device's 32-bit wraps. Fed by the engine's signals, so it
// must exist before the first datagram.
class MetricsCollector : public QObject {
    Q_OBJECT
public:
    static constexpr int Ports = 16;

    struct Device {
        quint64 starts = 0;   // start packets
        quint64 failures = 0; // times it went from up to failed
        std::array<PortCounterTracker, Ports> ports; // port n at index n - 1
    };

    explicit MetricsCollector(Engine &engine, QObject *parent = nullptr);

    // Nothing for a device that has not started, failed or reported counters.
    const Device *device(const QString &mac) const;
    int deviceCount() const { return int(m_devices.size()); }

private:
    void started(const QString &mac);
    void stateChanged(const QString &mac, bool up);
    void reported(const QString &mac, int port, const PortCounters &counters);
    void cleared(const QString &mac, int port);

    // The engine tells only of devices it keeps (in the table, with a detail section
    // or among the started ones), so this holds a bounded number of devices.
    QHash<QString, Device> m_devices;
};
