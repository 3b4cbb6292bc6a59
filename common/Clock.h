#pragma once

#include <QDateTime>

// The time of day, injectable so tests can move it (midnight rollover, time stamps).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The machine's local time. Asking the system for the local time zone costs a
// file lookup on every call, which the logs would pay for every line; the offset
// from UTC is looked up once a second instead.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    static SystemClock &instance();

private:
    mutable qint64 m_offsetSecond = -1;
    mutable int m_offset = 0;
};
