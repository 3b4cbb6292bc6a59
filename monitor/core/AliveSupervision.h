#pragma once

#include <QString>

class Engine;

// Decides for every device whether it is up or failed: the alive bookkeeping that
// every datagram runs through, the sweep that sends alive requests and counts the
// unanswered ones, the check timer that schedules sweeps and watches the tree
// update, the failure marking, and the device-state message with its sounds.
class AliveSupervision {
public:
    explicit AliveSupervision(Engine &engine) : m_engine(engine) {}

    void bookkeeping(const QString &mac, const QString &status);
    void deviceStateMessage(const QString &mac, int code);
    void checkTimer();
    void sweepTick();
    void failureMarking(const QString &group, const QString &subGroup, const QString &mac, const QString &displayName);
    void scopeAliveRequest(const QString &mac, int row);
    void wipeSocketRecord(int index, const QString &mac);

    static constexpr int SweepTickMs = 10;

private:
    // One row of a sweep: its alive request and its miss count.
    void pollRow(int row);
    bool sweepInProgress() const;
    // Polls the rows the current sweep has not reached yet.
    void finishSweep();

    Engine &m_engine;
};
