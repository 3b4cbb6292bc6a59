#pragma once

#include "monitor/core/PortCounters.h"

#include <QString>

#include <array>
#include <optional>

namespace History {

// The three tiers of the history, finest first.
enum class Resolution { Minute = 0, Hour, Day };
constexpr int ResolutionCount = 3;

// "minute", "hour", "day": the names the command line takes and the tables carry.
QString resolutionName(Resolution resolution);
std::optional<Resolution> resolutionFromName(const QString &name);
// How long each tier is kept: 48 hours, 90 days, 5 years.
qint64 retentionSeconds(Resolution resolution);

// What one port did in one interval of a tier.
struct Sample {
    qint64 time = 0;     // start of the interval, seconds since 1970 (UTC)
    qint64 seconds = 60; // length of the interval
    int port = 0;        // 1..16
    // What the five counters grew by in the interval, across the device's 32-bit
    // wraps; a clear or a restart adds nothing.
    std::array<quint64, PortCounters::Count> counts{};
    int state = -1;      // the port's state at the end: a PortState, -1 not known
    int reports = 0;     // counter reports taken in

    // Bytes per second of a counter over the interval.
    double rate(PortCounters::Index counter) const
    {
        return seconds > 0 ? double(counts[size_t(counter)]) / double(seconds) : 0.0;
    }
    quint64 errors() const
    {
        return counts[PortCounters::ParityErrors] + counts[PortCounters::FramingErrors] + counts[PortCounters::OverrunErrors];
    }
};

// What one port carried over a span of a small plot: the sums of the samples that
// fall in [from, to) and how many seconds they cover (a span the port reported
// only part of is not diluted by the minutes it was silent).
struct Span {
    int port = 0;
    qint64 from = 0;
    qint64 to = 0;
    quint64 transmitBytes = 0;
    quint64 receiveBytes = 0;
    qint64 seconds = 0; // covered by samples

    double transmitRate() const { return seconds > 0 ? double(transmitBytes) / double(seconds) : 0.0; }
    double receiveRate() const { return seconds > 0 ? double(receiveBytes) / double(seconds) : 0.0; }
};

// Something that happened to a device or a port, to be marked on the time axis.
struct Event {
    qint64 time = 0; // seconds since 1970 (UTC)
    int port = 0;    // 0: the device
    // "up", "failed", "started", "cleared" (port 0: all), or a port state:
    // "connected", "closed", "not used", "unknown".
    QString what;
};

// The event text of a port state.
QString portStateEvent(int state);

} // namespace History
