#include "monitor/alarms/FlapDetector.h"

#include <algorithm>

void FlapDetector::prune(qint64 nowMs)
{
    while (!m_changesMs.isEmpty() && (nowMs - m_changesMs.first() > m_windowMs || m_changesMs.size() > MaxKept))
        m_changesMs.removeFirst();
}

double FlapDetector::sharePercent(qint64 nowMs) const
{
    if (m_windowMs <= 0)
        return 0.0;
    double weight = 0.0;
    for (qint64 at : m_changesMs) {
        const qint64 age = std::max<qint64>(0, nowMs - at);
        if (age > m_windowMs)
            continue;
        weight += 1.2 - 0.4 * double(age) / double(m_windowMs);
    }
    return std::min(100.0, weight / Capacity * 100.0);
}

FlapDetector::Turn FlapDetector::change(qint64 nowMs)
{
    if (m_windowMs <= 0)
        return Turn::None;
    m_changesMs.append(nowMs);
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

void FlapDetector::restore(const QList<qint64> &changesMs, bool flapping)
{
    m_changesMs = changesMs;
    std::sort(m_changesMs.begin(), m_changesMs.end());
    while (m_changesMs.size() > MaxKept)
        m_changesMs.removeFirst();
    m_flapping = flapping && m_windowMs > 0;
}
