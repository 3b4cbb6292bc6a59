#pragma once

#include <QElapsedTimer>

// A clock that only moves forward, in nanoseconds from an arbitrary start: for pacing,
// where the time of day (which jumps) would not do. Injected, so tests move it by hand.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual qint64 nowNs() const = 0;
};

// The machine's monotonic clock.
class SystemSteadyClock final : public SteadyClock {
public:
    SystemSteadyClock() { m_timer.start(); }
    qint64 nowNs() const override { return m_timer.nsecsElapsed(); }

private:
    QElapsedTimer m_timer;
};
