/*
 * Computes the age-weighted share of recent changes and turns flapping on or off against the two
 * marks. change() records and may start flapping, while settle() only prunes and may end it.
 */
#include "monitor/alarms/FlapDetector.h"

#include <algorithm>

double FlapDetector::sharePercent(qint64 nowMs) const
{
    if (m_windowMs <= 0)
        return 0.0;
    double weight = 0.0;
    for (int i = 0; i < m_count; ++i) {
        const qint64 age = std::max<qint64>(0, nowMs - kept(i));
        if (age > m_windowMs)
            continue;
        // The weight falls from 1.2 to 0.8 across the window. A change half a window old (450 s of
        // 900 s) weighs 1.2 - 0.2 = 1.0, and three fresh changes give 3.6 / 10, which is 36 %.
        weight += 1.2 - 0.4 * double(age) / double(m_windowMs);
    }
    return std::min(100.0, weight / Capacity * 100.0);
}

FlapDetector::Turn FlapDetector::change(qint64 nowMs)
{
    if (m_windowMs <= 0)
        return Turn::None;
    append(nowMs);
    prune(nowMs);
    if (!m_flapping && sharePercent(nowMs) >= m_high) {
        m_flapping = true;
        return Turn::Started;
    }
    return Turn::None;
}

FlapDetector::Turn FlapDetector::settle(qint64 nowMs)
{
    prune(nowMs);
    if (m_flapping && sharePercent(nowMs) < m_low) {
        m_flapping = false;
        return Turn::Ended;
    }
    return Turn::None;
}

QList<qint64> FlapDetector::changes() const
{
    QList<qint64> out;
    out.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        out << kept(i);
    return out;
}

void FlapDetector::restore(const QList<qint64> &changesMs, bool flapping)
{
    // Sorting first lets the ring keep its oldest-first order and drop the oldest when more than
    // MaxKept are given.
    QList<qint64> sorted = changesMs;
    std::sort(sorted.begin(), sorted.end());
    m_first = 0;
    m_count = 0;
    for (qint64 at : sorted) // the newest MaxKept stay
        append(at);
    m_flapping = flapping && m_windowMs > 0;
}
