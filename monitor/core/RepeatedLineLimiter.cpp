/*
 * Rate-limits repeated log lines per kind in one-minute windows: admit() lets a window's allowance
 * through and counts the rest, and endWindow() turns that count into a summary line queued in
 * m_due, which summaries() and finish() hand back and empty. A window that ends with suppressed
 * lines opens the next one with no allowance, while a quiet one is erased by summaries().
 */
#include "monitor/core/RepeatedLineLimiter.h"

#include <utility>

namespace {
QString timeText(const QDateTime &when) { return when.toString(QStringLiteral("HH:mm:ss")); }
} // namespace

bool RepeatedLineLimiter::endWindow(const QString &kind, Window &window, const QDateTime &now)
{
    const bool flooding = window.suppressed > 0;
    if (flooding)
        m_due << QStringLiteral("%1 more lines \"%2\" not written between %3 and %4.")
                     .arg(window.suppressed)
                     .arg(kind, timeText(window.firstSuppressed), timeText(window.lastSuppressed));
    // While the flood goes on, the next minute gets its summary only.
    window = Window{};
    window.start = now;
    // Example: 14 lines in one minute write 10 and count 4; the next window then starts with
    // allowance 0, so only its summary line appears.
    window.allowance = flooding ? 0 : FreeLines;
    return flooding;
}

bool RepeatedLineLimiter::admit(const QString &kind, const QDateTime &now)
{
    auto it = m_windows.find(kind);
    if (it == m_windows.end()) {
        it = m_windows.insert(kind, Window{});
        it->start = now;
    } else if (it->start.secsTo(now) >= WindowSeconds) {
        endWindow(kind, *it, now);
    }
    if (it->written < it->allowance) {
        ++it->written;
        return true;
    }
    // The post-increment means only the first suppressed line of a window sets firstSuppressed.
    if (it->suppressed++ == 0)
        it->firstSuppressed = now;
    it->lastSuppressed = now;
    ++m_suppressedTotal;
    return false;
}

QStringList RepeatedLineLimiter::summaries(const QDateTime &now)
{
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it->start.secsTo(now) >= WindowSeconds && !endWindow(it.key(), *it, now))
            it = m_windows.erase(it);
        else
            ++it;
    }
    return std::exchange(m_due, {});
}

QStringList RepeatedLineLimiter::finish()
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
        endWindow(it.key(), *it, it->lastSuppressed);
    m_windows.clear();
    return std::exchange(m_due, {});
}
