#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>

class Engine;
struct EngineState;

// Decides for every device whether it is up or failed: the alive bookkeeping that
// every datagram runs through, the sweep that sends alive requests and counts the
// unanswered ones, the check timer that schedules sweeps and watches the tree
// update, the failure marking, and the device-state message with its sounds.
//
// It owns the sweep's state and its two timers: the check timer (every second) and
// the sweep timer (10 ms ticks while a sweep runs). The engine connects their
// timeouts to its handlers, which tests call directly.
class AliveSupervision {
public:
    // What it asks of the engine beyond the engine's public interface.
    struct Hooks {
        std::function<void(int panel, const QString &text)> setStatus;
        std::function<void(const QString &mac, bool up)> noteDeviceState;
    };
    AliveSupervision(Engine &engine, EngineState &state, Hooks hooks);

    void bookkeeping(const QString &mac, const QString &status);
    void deviceStateMessage(const QString &mac, int code);
    void checkTimer();
    void sweepTick();
    void failureMarking(const QString &group, const QString &subGroup, const QString &mac, const QString &displayName);
    void scopeAliveRequest(const QString &mac, int row);
    void wipeSocketRecord(int index, const QString &mac);

    static constexpr int SweepTickMs = 10;
    static constexpr int CheckIntervalMs = 1000;

    // Start-up: no sweep, nothing counted, the check timer running.
    void start();
    // Both timers stop; a sweep under way is left where it is.
    void stop();
    // The sweep timer alone: held while the operator's double click is handled.
    void pauseSweep() { m_sweepTimer.stop(); }
    void resumeSweep() { m_sweepTimer.start(); }
    // The check timer alone: stopped when the server cannot be opened, started by a
    // test that drives the sweep by hand.
    void startChecks() { m_checkTimer.start(); }
    void stopChecks() { m_checkTimer.stop(); }
    bool checkRunning() const { return m_checkTimer.isActive(); }
    bool sweepRunning() const { return m_sweepTimer.isActive(); }
    // Seconds counted towards the next sweep: 0 right after one started.
    int secondsCounted() const { return m_aliveCounter; }
    QTimer &checkTimerObject() { return m_checkTimer; }
    QTimer &sweepTimerObject() { return m_sweepTimer; }

private:
    // One row of a sweep: its alive request and its miss count.
    void pollRow(int row);
    bool sweepInProgress() const;
    // Polls the rows the current sweep has not reached yet.
    void finishSweep();

    Engine &m_engine;
    EngineState &m_state; // the tables it writes for the engine
    Hooks m_hooks;
    QTimer m_checkTimer; // CheckTimer
    QTimer m_sweepTimer; // AliveRcvChkTimer
    // Row r of a sweep is due 10 ms × r after m_sweepStart.
    int m_aliveCounter = 0;
    int m_sweepPosition = 0;
    QDateTime m_sweepStart;
    int m_treeStopCounter = 0; // seconds the tree update has been found stopped
};
