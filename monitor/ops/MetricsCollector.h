#pragma once

#include "monitor/core/PortCounterTracker.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>

class Engine;

// What the metrics show of each device that the engine does not keep ready:
// its starts and failures since the monitor started, and per port its state,
// the reset requests counted for it and the 64-bit totals of its counters across
// the device's 32-bit wraps. Fed by the engine's signals, so it must exist before
// the first datagram; a device is first read from the detail file (the states
// and counts of an earlier run), after that only heard.
class MetricsCollector : public QObject {
    Q_OBJECT
public:
    static constexpr int Ports = 16;

    struct Port {
        int state = -1;          // a PortState: 0 not used, 1 closed, 2 connected, -1 not known
        quint64 resetRequests = 0;
        PortCounterTracker counters;
    };
    struct Device {
        quint64 starts = 0;   // start packets
        quint64 failures = 0; // times it went from up to failed
        std::array<Port, Ports> ports; // port n at index n - 1
        // The device's label sets, escaped once: {mac="..."} and {mac="...",port="nn"}.
        QByteArray macLabels;
        std::array<QByteArray, Ports> portLabels;
    };

    explicit MetricsCollector(Engine &engine, QObject *parent = nullptr);

    // The device's record, made (and read from the detail file) on first use.
    Device &device(const QString &mac);
    // Nothing for a device not heard of yet.
    const Device *find(const QString &mac) const;
    int deviceCount() const { return int(m_devices.size()); }

private:
    Port *port(const QString &mac, int port);

    const Engine &m_engine;
    // The engine tells only of devices it keeps (in the table, with a detail section
    // or among the started ones), and the page asks for those of the table: a
    // bounded number of devices.
    QHash<QString, Device> m_devices;
};
