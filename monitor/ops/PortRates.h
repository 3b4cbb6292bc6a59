#pragma once

#include "monitor/core/PortCounters.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class Clock;
class Engine;
class MetricsCollector;

// Bytes per second of every port over its last reports: the difference of the
// wrap-safe totals of the metrics collector between the newest report and the
// oldest one within the window, divided by the time between them. A rate needs two
// reports; none is known for a port whose counters started again (a clear or a
// restart of the device) until it reported twice since, nor for a device that
// failed or has not reported within the window.
//
// Fed by the engine's countersReported signal: it must be made after the metrics
// collector, whose totals it reads, so that the collector has counted the report.
class PortRates : public QObject {
    Q_OBJECT
public:
    static constexpr int Ports = 16;
    static constexpr int DefaultWindowMs = 10000;

    PortRates(Engine &engine, const MetricsCollector &collector, int windowMs = DefaultWindowMs, QObject *parent = nullptr);

    struct Rate {
        std::optional<double> transmit;
        std::optional<double> receive;
    };
    Rate rate(const QString &mac, int port) const;
    int windowMs() const { return m_windowMs; }

private:
    struct Sample {
        qint64 ms = 0;
        quint64 transmit = 0;
        quint64 receive = 0;
    };
    // The newest reports of one port, oldest first in ring order.
    struct Port {
        static constexpr int Capacity = 16;
        std::array<Sample, Capacity> samples;
        int next = 0;
        int count = 0;
        quint64 restarts = 0; // of the collector's tracker when the samples began
        const Sample &newest(int back = 0) const { return samples[size_t((next - 1 - back + 2 * Capacity) % Capacity)]; }
    };
    void reported(const QString &mac, int port);

    const Clock &m_clock;
    const MetricsCollector &m_collector;
    int m_windowMs;
    QHash<QString, std::array<Port, Ports>> m_devices;
};
