/*
 * Runs the roll-out as a state machine. start() opens the first batch, fill() launches jobs up to
 * the parallel limit, and each job's end comes back through jobEnded() to advance(). advance()
 * then refills, moves to the next batch or ends. m_running, m_next, m_batch and m_halting are the
 * state these methods share. end() marks the devices still waiting as not started and emits
 * finished().
 */
#include "tool/logic/FleetRollout.h"

#include <algorithm>

FleetRollout::FleetRollout(const QList<FleetDevice> &devices, const QList<int> &batchSizes, int parallel,
                           int maxFailPercent, FleetJobFactory factory, QObject *parent)
    : QObject(parent)
    , m_jobs(size_t(devices.size()), nullptr)
    , m_clocks(size_t(devices.size()))
    , m_parallel(std::max(1, parallel))
    , m_maxFailPercent(std::clamp(maxFailPercent, 0, 100))
    , m_factory(std::move(factory))
{
    // Turns the sizes into cumulative end indexes, skipping sizes of zero or less and any size
    // after the list is used up; e.g. 10 devices with sizes 1, 4, 100 give ends 1, 5, 10.
    int end = 0;
    for (int size : batchSizes) {
        if (size <= 0 || end >= devices.size())
            continue;
        end = std::min<int>(end + size, int(devices.size()));
        m_batchEnds.push_back(end);
    }
    // Sizes that fall short: the last batch takes the rest.
    if (end < devices.size()) {
        if (m_batchEnds.empty())
            m_batchEnds.push_back(int(devices.size()));
        else
            m_batchEnds.back() = int(devices.size());
    }
    for (qsizetype i = 0; i < devices.size(); ++i) {
        Device d;
        d.device = devices[i];
        // The first end above the index gives the batch: with ends 1, 5, 10, index 0 is in batch
        // 1, indexes 1 to 4 in batch 2 and indexes 5 to 9 in batch 3.
        d.batch = int(std::upper_bound(m_batchEnds.begin(), m_batchEnds.end(), int(i)) - m_batchEnds.begin()) + 1;
        m_devices.push_back(d);
    }
}

FleetRollout::~FleetRollout()
{
    for (FleetJob *job : m_jobs)
        delete job;
}

void FleetRollout::retire(int index)
{
    FleetJob *job = m_jobs[size_t(index)];
    if (!job)
        return;
    m_jobs[size_t(index)] = nullptr;
    // Disconnected so that a late or second finished() from this job no longer reaches jobEnded().
    job->disconnect(this);
    m_retired.emplace_back(job);
    // Only the first retired job queues a deletion; that one queued call clears every job retired
    // until it runs.
    if (m_retired.size() == 1)
        QMetaObject::invokeMethod(this, &FleetRollout::deleteRetired, Qt::QueuedConnection);
}

void FleetRollout::deleteRetired()
{
    m_retired.clear();
}

// E.g. 10% of a batch of 25 allows 2 failures, so the third stops it; 0% allows none, so the first
// failure stops it. The product is taken in 64 bits before dividing.
int FleetRollout::allowedFailures(int batchSize, int maxFailPercent)
{
    // failures * 100 > percent * size stops; in whole numbers, no rounding.
    return int(qint64(maxFailPercent) * batchSize / 100);
}

int FleetRollout::count(State state) const
{
    return int(std::count_if(m_devices.begin(), m_devices.end(), [state](const Device &d) { return d.state == state; }));
}

QString FleetRollout::stateName(State state)
{
    switch (state) {
    case State::Waiting:
        return QStringLiteral("waiting");
    case State::Running:
        return QStringLiteral("running");
    case State::Succeeded:
        return QStringLiteral("succeeded");
    case State::Failed:
        return QStringLiteral("failed");
    case State::NotStarted:
        return QStringLiteral("not started");
    case State::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

int FleetRollout::exitStatus() const
{
    switch (m_outcome) {
    case Outcome::AllSucceeded:
        return 0;
    case Outcome::SomeFailed:
        return 1;
    case Outcome::Running:
    case Outcome::StoppedByFailures:
    case Outcome::StoppedByOperator:
        return 3;
    }
    return 3;
}

void FleetRollout::start()
{
    if (m_started)
        return;
    m_started = true;
    // Zero devices give no batch ends for startBatch(0) to index, so the roll-out ends at once as
    // all succeeded, with no batchStarted().
    if (m_devices.empty()) {
        end(Outcome::AllSucceeded);
        return;
    }
    startBatch(0);
}

void FleetRollout::startBatch(int batch)
{
    m_batch = batch;
    m_next = batch == 0 ? 0 : m_batchEnds[size_t(batch - 1)];
    m_batchFailures = 0;
    emit batchStarted(batch + 1, m_batchEnds[size_t(batch)] - m_next);
    advance();
}

void FleetRollout::fill()
{
    // Jobs that end inside start() come back here through jobEnded(); the loop, not
    // recursion, starts the next, so a batch of devices that all fail at once is fine.
    m_filling = true;
    while (!m_halting && m_running < m_parallel && m_next < m_batchEnds[size_t(m_batch)])
        launch(m_next++);
    m_filling = false;
}

void FleetRollout::launch(int index)
{
    // Counted as running before the job can end, so the decrement in jobEnded(), which may come at
    // once, balances it.
    ++m_running;
    m_clocks[size_t(index)].start();
    setState(index, State::Running);
    const FleetDevice &device = m_devices[size_t(index)].device;
    if (device.address.isNull()) {
        jobEnded(index, false, QStringLiteral("not found: no answer to the search"));
        return;
    }
    std::unique_ptr<FleetJob> job = m_factory(device);
    if (!job) {
        jobEnded(index, false, QStringLiteral("the work could not be started"));
        return;
    }
    // From here the pointer in m_jobs owns the job, until retire() moves it to m_retired or the
    // destructor deletes it.
    FleetJob *raw = job.release();
    m_jobs[size_t(index)] = raw;
    connect(raw, &FleetJob::progress, this, [this, index](qint64 done, qint64 total) {
        Device &d = m_devices[size_t(index)];
        d.done = done;
        d.total = total;
        emit deviceChanged(index);
    });
    connect(raw, &FleetJob::finished, this,
            [this, index](bool succeeded, const QString &reason) { jobEnded(index, succeeded, reason); });
    raw->start();
}

void FleetRollout::jobEnded(int index, bool succeeded, const QString &reason)
{
    Device &d = m_devices[size_t(index)];
    if (d.state != State::Running)
        return; // stopped meanwhile, or a second report
    retire(index); // it may still be on the stack
    --m_running;
    d.elapsedMs = m_clocks[size_t(index)].elapsed();
    setState(index, succeeded ? State::Succeeded : State::Failed, succeeded ? QString() : reason);
    if (!succeeded) {
        ++m_batchFailures;
        const int batchStart = m_batch == 0 ? 0 : m_batchEnds[size_t(m_batch - 1)];
        const int batchSize = m_batchEnds[size_t(m_batch)] - batchStart;
        // E.g. a batch of 20 at 10% allows 2 failures: the third sets m_halting, so no further
        // device starts while the running ones finish.
        if (m_batchFailures > allowedFailures(batchSize, m_maxFailPercent))
            m_halting = true;
    }
    // Inside fill(), the loop picks up the next device itself; calling advance() here would
    // recurse.
    if (!m_filling)
        advance();
}

void FleetRollout::advance()
{
    fill();
    // The roll-out waits while any job runs, and does nothing once an outcome is set.
    if (m_running > 0 || m_outcome != Outcome::Running)
        return;
    if (m_halting) {
        end(Outcome::StoppedByFailures);
        return;
    }
    if (m_next < m_batchEnds[size_t(m_batch)])
        return; // cannot happen: fill() starts them
    if (m_batch + 1 < batchCount()) {
        startBatch(m_batch + 1);
        return;
    }
    end(count(State::Failed) > 0 ? Outcome::SomeFailed : Outcome::AllSucceeded);
}

void FleetRollout::stop()
{
    if (!isRunning())
        return;
    m_halting = true;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].state != State::Running)
            continue;
        // The job is stopped while m_jobs still holds it, since retire() takes it off; by
        // FleetJob's rules, stop() sends no finished().
        if (FleetJob *job = m_jobs[i])
            job->stop();
        retire(int(i));
        m_devices[i].elapsedMs = m_clocks[i].elapsed();
        setState(int(i), State::Stopped, QStringLiteral("stopped by the operator"));
    }
    m_running = 0;
    end(Outcome::StoppedByOperator);
}

void FleetRollout::end(Outcome outcome)
{
    // This is the reason given to devices never started. After a full run no device is still
    // waiting, so it is used only when the roll-out stops early.
    const QString why = outcome == Outcome::StoppedByOperator
                            ? QStringLiteral("stopped by the operator before its turn")
                            : QStringLiteral("not started: batch %1 had %2 failures, more than %3% of its devices")
                                  .arg(m_batch + 1)
                                  .arg(m_batchFailures)
                                  .arg(m_maxFailPercent);
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].state == State::Waiting)
            setState(int(i), State::NotStarted, why);
    }
    m_outcome = outcome;
    emit finished();
}

void FleetRollout::setState(int index, State state, const QString &reason)
{
    Device &d = m_devices[size_t(index)];
    d.state = state;
    d.reason = reason;
    emit deviceChanged(index);
}
