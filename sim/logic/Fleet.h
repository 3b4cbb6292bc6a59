#pragma once

#include "sim/logic/FleetOptions.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class Clock;
class MonitorAgent;
class SimDevice;

// The simulated fleet: N devices with distinct MACs, names, models and port counts,
// each with its own agent towards the monitor, the timer that drives them, the
// scheduled faults, and the run-time commands ("silent 3", "wake 3", "restart 3",
// "list", "quit").
class Fleet : public QObject {
    Q_OBJECT
public:
    Fleet(FleetOptions options, const Clock &clock, QObject *parent = nullptr);
    ~Fleet() override;

    // Builds the devices, binds their sockets, boots them and starts the timer.
    bool start(QString *error);

    // One pass of the fleet timer: due faults first, then each device's due work.
    void tick();

    // Runs one control command; the reply is one or more lines for the operator.
    QString executeCommand(const QString &line);

    int deviceCount() const { return static_cast<int>(m_devices.size()); }
    // index is 1-based, as in the commands.
    SimDevice &device(int index);
    MonitorAgent &agent(int index);
    // 1-based index of a device given by index or by MAC text (with or without
    // separators); 0 when there is none.
    int findDevice(const QString &selector) const;
    QStringList describe() const;
    const QTimer &timer() const { return m_timer; }

    // The lineup the fleet is built from, so every run shows the same devices.
    static QByteArray macFor(int index);
    static QString modelFor(int index);
    static int portCountFor(int index);
    static QString nameFor(int index);
    // The loopback address of device `index` (127.0.1.index) unless the devices share 127.0.0.1.
    static QHostAddress addressFor(int index);
    // Whether a selector (1-based index, its address 127.0.1.index, or MAC text) names device `index`.
    static bool selects(const QString &selector, int index);

signals:
    void logLine(const QString &line);
    void quitRequested();

private:
    struct PendingFault {
        int device = 0;
        qint64 atMs = 0;
        bool restart = false;
        bool done = false;
    };

    bool resolveOptions(QString *error);
    qint64 nowMs() const;

    FleetOptions m_options;
    const Clock &m_clock;
    std::vector<std::unique_ptr<SimDevice>> m_devices;
    std::vector<std::unique_ptr<MonitorAgent>> m_agents;
    std::vector<PendingFault> m_faults;
    QTimer m_timer;
};
