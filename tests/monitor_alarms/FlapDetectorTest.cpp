#include "monitor/alarms/FlapDetector.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
