#pragma once

#include <QList>
#include <QtGlobal>

#include <array>

// Whether a device or port flaps: the state changes of the last `window`, each
// weighted by its age (1.2 just now, falling evenly to 0.8 at the window's far
// end), as a share of ten changes, one per tenth of the window. Flapping starts when
// a change brings the share to `highPercent` or more and ends once the share, which
// falls as changes age, is below `lowPercent`. With 30 and 15 over 15 minutes,
// three quick changes (a failure, a recovery and a second failure) start it, and it
// ends when at most one change is left in the window.
//
// The changes sit in a fixed ring, oldest first: a change costs no allocation, and
// aged ones leave from the front.
class FlapDetector {
public:
    enum class Turn { None, Started, Ended };

    FlapDetector(qint64 windowMs, double highPercent, double lowPercent)
        : m_windowMs(windowMs), m_high(highPercent), m_low(lowPercent) {}

    // A state change at `nowMs`; Started when it makes the subject flap.
    Turn change(qint64 nowMs);
    // Ended when the share has fallen below the low mark by `nowMs`.
    Turn settle(qint64 nowMs);

    double sharePercent(qint64 nowMs) const;
    bool flapping() const { return m_flapping; }
    bool enabled() const { return m_windowMs > 0; }
    // The changes still in the window, oldest first, for saving and restoring.
    QList<qint64> changes() const;
    bool hasChanges() const { return m_count > 0; }
    void restore(const QList<qint64> &changesMs, bool flapping);

    // More changes than this always make the share 100 %; older ones are dropped.
    static constexpr int MaxKept = 16;
    static constexpr double Capacity = 10.0;

private:
    // Kept here, inline: a port status report may change sixteen ports, each a change.
    void prune(qint64 nowMs)
    {
        while (m_count > 0 && nowMs - oldest() > m_windowMs)
            dropOldest();
    }
    void dropOldest()
    {
        m_first = (m_first + 1) % MaxKept;
        --m_count;
    }
    void append(qint64 atMs)
    {
        if (m_count == MaxKept)
            dropOldest();
        m_ring[size_t((m_first + m_count) % MaxKept)] = atMs;
        ++m_count;
    }
    qint64 oldest() const { return m_ring[size_t(m_first)]; }
    qint64 kept(int i) const { return m_ring[size_t((m_first + i) % MaxKept)]; }

    qint64 m_windowMs;
    double m_high;
    double m_low;
    bool m_flapping = false;
    int m_first = 0;
    int m_count = 0;
    std::array<qint64, MaxKept> m_ring{};
};
