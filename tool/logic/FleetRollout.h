#pragma once

#include "tool/logic/FleetJob.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <vector>

// Runs one job per device, batch by batch: the devices of a batch, at most `parallel`
// at once, then the next batch once every device of this one has ended. When the
// failures of a batch exceed `maxFailPercent` of its devices, no new device starts: the
// devices still running finish, the rest are not started, and the roll-out ends
// stopped. Each device ends in exactly one state, with its reason.
//
// GUI-free and network-free: the jobs come from a factory, so tests give it fakes.
class FleetRollout : public QObject {
    Q_OBJECT
public:
    enum class State { Waiting, Running, Succeeded, Failed, NotStarted, Stopped };
    enum class Outcome { Running, AllSucceeded, SomeFailed, StoppedByFailures, StoppedByOperator };

    struct Device {
        FleetDevice device;
        State state = State::Waiting;
        QString reason; // why it failed, was stopped or not started
        int batch = 0;  // 1-based
        qint64 done = 0;
        qint64 total = 0;
        qint64 elapsedMs = 0; // from its start to its end
    };

    FleetRollout(const QList<FleetDevice> &devices, const QList<int> &batchSizes, int parallel, int maxFailPercent,
                 FleetJobFactory factory, QObject *parent = nullptr);
    ~FleetRollout() override;

    void start();
    // The operator stops: running devices are stopped, waiting ones not started.
    void stop();

    bool isRunning() const { return m_started && m_outcome == Outcome::Running; }
    Outcome outcome() const { return m_outcome; }
    const std::vector<Device> &devices() const { return m_devices; }
    int batchCount() const { return int(m_batchEnds.size()); }
    int currentBatch() const { return m_batch + 1; }
    int count(State state) const;
    // The failures that stop a batch of `batchSize` devices: more than this many.
    static int allowedFailures(int batchSize, int maxFailPercent);

    static QString stateName(State state);
    // 0 all succeeded, 1 some failed, 3 stopped (by a batch's failures or the operator).
    int exitStatus() const;

signals:
    void batchStarted(int batch, int size);
    void deviceChanged(int index);
    void finished();

private:
    void startBatch(int batch);
    void fill();
    void launch(int index);
    void jobEnded(int index, bool succeeded, const QString &reason);
    void advance();
    void end(Outcome outcome);
    void setState(int index, State state, const QString &reason = {});
    // Takes a job off its device; it is deleted once off the stack (it may be the one
    // reporting), and at the latest with the roll-out, before what it uses goes away.
    void retire(int index);
    void deleteRetired();

    std::vector<Device> m_devices;
    std::vector<int> m_batchEnds; // index one past each batch's last device
    std::vector<FleetJob *> m_jobs;
    std::vector<std::unique_ptr<FleetJob>> m_retired;
    std::vector<QElapsedTimer> m_clocks;
    int m_parallel;
    int m_maxFailPercent;
    FleetJobFactory m_factory;

    bool m_started = false;
    Outcome m_outcome = Outcome::Running;
    bool m_halting = false; // no new device starts
    int m_batch = 0;
    int m_next = 0;
    int m_running = 0;
    int m_batchFailures = 0;
    bool m_filling = false;
};
