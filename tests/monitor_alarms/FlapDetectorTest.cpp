#include "monitor/alarms/FlapDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<qint64> toStdVector(const QList<qint64> &list) { return {list.begin(), list.end()}; }

constexpr qint64 Minute = 60000;

TEST(FlapDetector, NewerChangesWeighMoreThanOldOnes)
{
    FlapDetector f(15 * Minute, 30, 15);
    f.change(0);
    EXPECT_DOUBLE_EQ(f.sharePercent(0), 12.0) << "a change just now weighs 1.2 of 10";
    EXPECT_NEAR(f.sharePercent(15 * Minute / 2), 10.0, 1e-9) << "half the window ago: 1.0";
    EXPECT_NEAR(f.sharePercent(15 * Minute), 8.0, 1e-9) << "at the far end: 0.8";
    EXPECT_DOUBLE_EQ(f.sharePercent(15 * Minute + 1), 0.0) << "beyond the window it no longer counts";
}

TEST(FlapDetector, OneFailureAndItsRecoveryAreNotFlappingButASecondFailureIs)
{
    FlapDetector f(15 * Minute, 30, 15);
    EXPECT_EQ(f.change(0), FlapDetector::Turn::None);
    EXPECT_EQ(f.change(20000), FlapDetector::Turn::None);
    EXPECT_FALSE(f.flapping());
    EXPECT_LT(f.sharePercent(20000), 30.0);
    EXPECT_EQ(f.change(40000), FlapDetector::Turn::Started);
    EXPECT_TRUE(f.flapping());
    EXPECT_EQ(f.change(60000), FlapDetector::Turn::None) << "started once";
}

TEST(FlapDetector, HysteresisEndsItOnlyBelowTheLowMark)
{
    FlapDetector f(15 * Minute, 30, 15);
    for (qint64 at : {0LL, 20000LL, 40000LL, 60000LL})
        f.change(at);
    ASSERT_TRUE(f.flapping());
    // Below the high mark but not below the low one: still flapping.
    qint64 t = 60000;
    while (f.sharePercent(t) >= 30.0)
        t += 1000;
    EXPECT_EQ(f.settle(t), FlapDetector::Turn::None);
    EXPECT_TRUE(f.flapping());
    // It ends when at most one change is left in the window: 15 minutes after the third.
    EXPECT_EQ(f.settle(40000 + 15 * Minute), FlapDetector::Turn::None);
    EXPECT_EQ(f.settle(40000 + 15 * Minute + 1), FlapDetector::Turn::Ended);
    EXPECT_FALSE(f.flapping());
    EXPECT_EQ(f.settle(40000 + 16 * Minute), FlapDetector::Turn::None) << "ended once";
}

TEST(FlapDetector, ChangesSpreadOverTheWindowWeighLessThanQuickOnes)
{
    FlapDetector quick(15 * Minute, 30, 15);
    FlapDetector spread(15 * Minute, 30, 15);
    for (qint64 at : {0LL, 30000LL, 60000LL})
        quick.change(14 * Minute - 60000 + at);
    for (qint64 at : {0LL, 7 * Minute, 14 * Minute})
        spread.change(at);
    EXPECT_NEAR(quick.sharePercent(14 * Minute), 35.6, 0.1);
    EXPECT_NEAR(spread.sharePercent(14 * Minute), 30.4, 0.1);
    // The first of three changes has left the window: two are no flapping.
    FlapDetector aged(15 * Minute, 30, 15);
    aged.change(0);
    aged.change(8 * Minute);
    EXPECT_EQ(aged.change(15 * Minute + 1), FlapDetector::Turn::None);

    FlapDetector custom(5 * Minute, 50, 25);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(custom.change(i * 10000), FlapDetector::Turn::None) << i;
    EXPECT_EQ(custom.change(40000), FlapDetector::Turn::Started) << "five quick changes reach 50 %";
}

TEST(FlapDetector, AnOffWindowNeverFlapsAndKeepsNothing)
{
    FlapDetector f(0, 30, 15);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(f.change(i * 1000), FlapDetector::Turn::None);
    EXPECT_FALSE(f.enabled());
    EXPECT_TRUE(f.changes().isEmpty());
}

TEST(FlapDetector, KeepsABoundedHistoryThatSaturates)
{
    FlapDetector f(15 * Minute, 30, 15);
    for (int i = 0; i < 1000; ++i)
        f.change(i * 100);
    EXPECT_EQ(f.changes().size(), FlapDetector::MaxKept);
    EXPECT_DOUBLE_EQ(f.sharePercent(100000), 100.0);
}

TEST(FlapDetector, RestoresItsChangesAndState)
{
    FlapDetector f(15 * Minute, 30, 15);
    f.restore({60000, 0, 30000}, true);
    EXPECT_EQ(f.changes(), (QList<qint64>{0, 30000, 60000}));
    EXPECT_TRUE(f.flapping());
    EXPECT_EQ(f.settle(30000 + 15 * Minute + 1), FlapDetector::Turn::Ended);
}

TEST(FlapDetector, AChangeAtTheWindowsEdgeStaysAndOneMillisecondLaterLeaves)
{
    FlapDetector f(15 * Minute, 30, 15);
    f.change(0);
    f.change(15 * Minute);
    EXPECT_EQ(f.changes(), (QList<qint64>{0, 15 * Minute})) << "exactly a window old: still in it";
    f.change(15 * Minute + 1);
    EXPECT_EQ(f.changes(), (QList<qint64>{15 * Minute, 15 * Minute + 1}));
    EXPECT_EQ(f.settle(30 * Minute), FlapDetector::Turn::None);
    EXPECT_EQ(f.changes(), (QList<qint64>{15 * Minute, 15 * Minute + 1}));
    f.settle(30 * Minute + 1);
    EXPECT_EQ(f.changes(), QList<qint64>{15 * Minute + 1});
    f.settle(30 * Minute + 2);
    EXPECT_FALSE(f.hasChanges());
}

TEST(FlapDetector, KeepsTheNewestChangesOldestFirstWhenMoreCome)
{
    FlapDetector f(15 * Minute, 30, 15);
    QList<qint64> expected;
    for (qint64 i = 0; i < 3 * FlapDetector::MaxKept + 5; ++i) {
        f.change(i * 1000);
        expected << i * 1000;
    }
    EXPECT_EQ(f.changes(), expected.mid(expected.size() - FlapDetector::MaxKept));
    EXPECT_DOUBLE_EQ(f.sharePercent(expected.last()), 100.0);

    // Restored out of order and too many: sorted, the newest kept.
    FlapDetector g(15 * Minute, 30, 15);
    QList<qint64> shuffled;
    for (qint64 i = 20; i > 0; --i)
        shuffled << (i % 2 ? i : 40 - i) * 1000;
    g.restore(shuffled, true);
    QList<qint64> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(g.changes(), sorted.mid(sorted.size() - FlapDetector::MaxKept));
    EXPECT_TRUE(g.flapping());
}

// The detector as it was first written, on a plain list: the ring must give the same
// turns and shares, bit for bit, for any run of changes, settles and restores.
class ListFlapDetector {
public:
    ListFlapDetector(qint64 windowMs, double high, double low) : m_windowMs(windowMs), m_high(high), m_low(low) {}
    FlapDetector::Turn change(qint64 now)
    {
        if (m_windowMs <= 0)
            return FlapDetector::Turn::None;
        m_changes.append(now);
        prune(now);
        if (!m_flapping && share(now) >= m_high) {
            m_flapping = true;
            return FlapDetector::Turn::Started;
        }
        return FlapDetector::Turn::None;
    }
    FlapDetector::Turn settle(qint64 now)
    {
        prune(now);
        if (m_flapping && share(now) < m_low) {
            m_flapping = false;
            return FlapDetector::Turn::Ended;
        }
        return FlapDetector::Turn::None;
    }
    double share(qint64 now) const
    {
        if (m_windowMs <= 0)
            return 0.0;
        double weight = 0.0;
        for (qint64 at : m_changes) {
            const qint64 age = std::max<qint64>(0, now - at);
            if (age > m_windowMs)
                continue;
            weight += 1.2 - 0.4 * double(age) / double(m_windowMs);
        }
        return std::min(100.0, weight / FlapDetector::Capacity * 100.0);
    }
    void restore(QList<qint64> changes, bool flapping)
    {
        std::sort(changes.begin(), changes.end());
        while (changes.size() > FlapDetector::MaxKept)
            changes.removeFirst();
        m_changes = changes;
        m_flapping = flapping && m_windowMs > 0;
    }
    const QList<qint64> &changes() const { return m_changes; }
    bool flapping() const { return m_flapping; }

private:
    void prune(qint64 now)
    {
        while (!m_changes.isEmpty() && (now - m_changes.first() > m_windowMs || m_changes.size() > FlapDetector::MaxKept))
            m_changes.removeFirst();
    }
    qint64 m_windowMs;
    double m_high;
    double m_low;
    bool m_flapping = false;
    QList<qint64> m_changes;
};

TEST(FlapDetector, GivesTheSameTurnsAndSharesAsAPlainListOfChanges)
{
    struct Case {
        qint64 windowMs;
        double high;
        double low;
    };
    for (const Case &c : {Case{15 * Minute, 30, 15}, Case{5 * Minute, 50, 25}, Case{1000, 30, 15}, Case{0, 30, 15}}) {
        std::mt19937 random(1234);
        FlapDetector ring(c.windowMs, c.high, c.low);
        ListFlapDetector list(c.windowMs, c.high, c.low);
        qint64 now = 0;
        for (int step = 0; step < 20000; ++step) {
            const unsigned what = random() % 100;
            // Mostly quick changes, some pauses of up to two windows, a few steps back in time.
            now += what < 3 ? -qint64(random() % 5000) : what < 10 ? qint64(random() % (2 * c.windowMs + 2)) : qint64(random() % 20000);
            if (what < 60) {
                ASSERT_EQ(ring.change(now), list.change(now)) << step;
            } else if (what < 99) {
                ASSERT_EQ(ring.settle(now), list.settle(now)) << step;
            } else {
                QList<qint64> saved = list.changes();
                saved << now - 1 << now - 2 * c.windowMs;
                const bool flapping = random() % 2;
                ring.restore(saved, flapping);
                list.restore(saved, flapping);
            }
            ASSERT_EQ(ring.flapping(), list.flapping()) << step;
            // As standard vectors: Qt's own comparison of two empty lists may hand
            // memcmp a null pointer, which the undefined-behaviour checker stops on.
            ASSERT_EQ(toStdVector(ring.changes()), toStdVector(list.changes())) << step;
            ASSERT_EQ(ring.sharePercent(now), list.share(now)) << step; // exactly: same sums in the same order
        }
    }
}

} // namespace
