/*
 * Keeps the pending devices in two containers that every method changes together. m_order holds
 * the age and the earlier-run flag, and m_members gives quick membership tests. At start-up,
 * addFromEarlierRun adds the leftovers, and then trim cuts them to the limit.
 */
#include "monitor/core/PendingStarts.h"

void PendingStarts::clear()
{
    m_order.clear();
    m_members.clear();
}

void PendingStarts::addFromEarlierRun(const QString &mac)
{
    if (m_members.contains(mac))
        return;
    m_order.append({mac, true});
    m_members.insert(mac);
}

QStringList PendingStarts::trim()
{
    QStringList dropped;
    while (m_order.size() > m_limit) {
        dropped << m_order.takeFirst().mac;
        m_members.remove(dropped.last());
    }
    return dropped;
}

bool PendingStarts::admit(const QString &mac, QString *dropped)
{
    if (m_members.contains(mac)) {
        // Heard from in this run: no longer a leftover that new starts may push out.
        for (Entry &entry : m_order)
            if (entry.mac == mac)
                entry.earlierRun = false;
        return true;
    }
    if (m_order.size() >= m_limit) {
        qsizetype oldest = 0;
        // Only an earlier-run entry may be evicted. When this run's devices fill every place, the
        // new start is refused.
        while (oldest < m_order.size() && !m_order[oldest].earlierRun)
            ++oldest;
        if (oldest == m_order.size())
            return false;
        const QString gone = m_order.takeAt(oldest).mac;
        m_members.remove(gone);
        if (dropped)
            *dropped = gone;
    }
    m_order.append({mac, false});
    m_members.insert(mac);
    return true;
}

void PendingStarts::remove(const QString &mac)
{
    // The set tells whether the MAC is present, so an unknown MAC skips the list scan.
    if (!m_members.remove(mac))
        return;
    for (qsizetype i = 0; i < m_order.size(); ++i)
        if (m_order[i].mac == mac) {
            m_order.removeAt(i);
            return;
        }
}
