#include "monitor/core/PortCounterTracker.h"

namespace {
constexpr quint64 Range = quint64(1) << 32;
}

bool PortCounterTracker::report(const PortCounters &counters)
{
    bool restart = !m_hasReport || m_resetPending;
    if (!restart) {
        // One implausible drop in any of the five means the device started again:
        // all five start again together, as they did on the device.
        for (int i = 0; i < PortCounters::Count; ++i) {
            const quint32 before = m_last.values[i];
            const quint32 now = counters.values[i];
            if (now < before && Range - before + now >= MaxWrapStep)
                restart = true;
        }
    }
    if (restart) {
        if (m_hasReport)
            ++m_restarts;
        for (int i = 0; i < PortCounters::Count; ++i)
            m_totals[i] = counters.values[i];
    } else {
        for (int i = 0; i < PortCounters::Count; ++i) {
            const quint32 before = m_last.values[i];
            const quint32 now = counters.values[i];
            // Unsigned 32-bit subtraction is the step across a wrap as well.
            m_totals[i] += quint32(now - before);
        }
    }
    m_last = counters;
    m_hasReport = true;
    m_resetPending = false;
    return restart;
}
