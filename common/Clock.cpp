#include "common/Clock.h"

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // A busy datagram path asks several times a datagram, many datagrams a
    // millisecond: the time made for a millisecond is reused (one per thread).
    thread_local qint64 lastMs = -1;
    thread_local QDateTime last;
    if (ms == lastMs)
        return last;
    if (ms / 1000 != m_offsetSecond) {
        m_offsetSecond = ms / 1000;
        m_offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    }
    last = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, m_offset);
    lastMs = ms;
    return last;
}
