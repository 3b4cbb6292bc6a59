#pragma once

#include "monitor/core/PortCounterTotals.h"
#include "monitor/history/HistorySettings.h"
#include "monitor/history/HistoryStore.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

class Engine;

// Collects what the engine hears of each port for the current minute (the counters'
// steps from the shared totals, the number of reports, the port's state) and the
// state changes, starts and clears of each device, and hands the minute to the store
// in one transaction once it has ended: on a timer, never while a datagram is handled.
//
// A store that cannot be written (a full disk, a read-only file or folder) is
// reported once in the system log ("History not written. <path> <reason>") and the
// monitor goes on without history, trying again every 10 minutes ("History written
// again. <path>" when it can). A corrupted file is moved aside with the date in its
// name and a new one begins ("History file corrupted, moved aside. <path> <aside>").
class HistoryRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr int Ports = 16;
    // A flapping device can change state many times a minute; the first of them are
    // kept as events (the state at the end of the minute is always in the sample).
    static constexpr int MaxEventsPerDeviceMinute = 64;
    static constexpr qint64 RetrySeconds = 600;
    // The devices whose hour is summed on one tick of the timer.
    static constexpr int DevicesPerTick = 20;

    HistoryRecorder(Engine &engine, PortCounterTotals &totals, QObject *parent = nullptr);
    ~HistoryRecorder() override;

    // Reads [History] of the engine's Config.ini (or takes `settings`), opens the store
    // and starts the timer. Logs "History <path> <max_mb> MB", "History disabled." or
    // the failure; false when there is no history this run (the monitor goes on).
    bool start(const std::optional<HistorySettings> &settings = std::nullopt);
    // Writes the minute collected so far (at shutdown) and closes the store.
    void stop();

    // Every second: when the minute has changed, the one that ended is written; the
    // hour's sums and expiry go on, DevicesPerTick devices at a time.
    void MinuteTimerTimer();
    QTimer MinuteTimer;

    bool enabled() const { return m_enabled; }
    // False after a failure until a write succeeds again.
    bool writing() const { return m_enabled && !m_failing; }
    HistoryStore *store() { return m_store.get(); }
    // Events not kept because a device changed too often in one minute.
    quint64 eventsDropped() const { return m_eventsDropped; }

private:
    struct Pending {
        std::array<quint64, PortCounters::Count> counts{};
        int reports = 0;
        int state = -1;
    };
    struct DevicePending {
        std::array<Pending, Ports> ports;
        bool statesRead = false;
        int events = 0;
    };
    DevicePending &device(const QString &mac);
    void addEvent(const QString &mac, int port, const QString &what);
    void addEvent(DevicePending &d, const QString &mac, int port, const QString &what, qint64 atSecs);
    // Writes the collected minute stamped `minute` and starts a new one.
    void flush(qint64 minute);
    void reportFailure();

    Engine &m_engine;
    QHash<QString, DevicePending> m_pending;
    QList<HistoryStore::DeviceEvent> m_events;
    std::unique_ptr<HistoryStore> m_store;
    bool m_enabled = false;
    bool m_failing = false;
    qint64 m_retryAt = 0;
    qint64 m_minute = 0;
    quint64 m_eventsDropped = 0;
};
