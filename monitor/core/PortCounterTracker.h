#pragma once

#include "monitor/core/PortCounters.h"

#include <array>

// Turns one port's 32-bit counter reports into 64-bit totals that only go down on a
// genuine reset, for consumers that need monotonic counters (metrics, history).
//
// The device's counters wrap at 2^32 (a port's byte counter at 921,600 baud in
// about 13 hours). The monitor knows what an outside observer cannot: when the
// device answered a clear and when it sent a start packet. So:
//  - the first report, and the first report after markReset() (a clear answer or a
//    start packet), start the totals again from the reported values;
//  - a value that grew adds the difference;
//  - a value that went down without such a reset is a wrap and adds across it, as
//    long as a wrap can explain it: the implied step must be under half the 32-bit
//    range. A larger drop means the device restarted without the monitor hearing
//    its start packet (datagrams get lost); counting it as a wrap would invent some
//    four thousand million bytes or errors, so it starts again too.
class PortCounterTracker {
public:
    // The largest step between two reports that is still taken as a wrap.
    static constexpr quint64 MaxWrapStep = quint64(1) << 31;

    // One report of the device. Returns true when the totals started again (a
    // genuine reset, or the first report).
    bool report(const PortCounters &counters);
    // The device's counters were cleared or it restarted: the next report starts again.
    void markReset() { m_resetPending = true; }

    bool hasReport() const { return m_hasReport; }
    quint64 total(PortCounters::Index counter) const { return m_totals[counter]; }
    const std::array<quint64, PortCounters::Count> &totals() const { return m_totals; }
    // The device's own values of the last report.
    const PortCounters &last() const { return m_last; }
    // Times the totals started again after the first report.
    quint64 restarts() const { return m_restarts; }

private:
    PortCounters m_last;
    std::array<quint64, PortCounters::Count> m_totals{};
    bool m_hasReport = false;
    bool m_resetPending = false;
    quint64 m_restarts = 0;
};
