#include "common/Clock.h"

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 1000 != m_offsetSecond) {
        m_offsetSecond = ms / 1000;
        m_offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, m_offset);
}
