#include "common/Clock.h"

#include <gtest/gtest.h>

// The machine's time, in its local offset; a time reused within a millisecond is
// still the time of that millisecond.
TEST(SystemClock, GivesTheMachinesTimeInItsLocalOffsetAndNeverGoesBack)
{
    const SystemClock &clock = SystemClock::instance();
    QDateTime previous = clock.now();
    for (int i = 0; i < 20000; ++i) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QDateTime now = clock.now();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_GE(now.toMSecsSinceEpoch(), before) << i;
        ASSERT_LE(now.toMSecsSinceEpoch(), after) << i;
        ASSERT_GE(now, previous) << i;
        previous = now;
    }
    EXPECT_EQ(previous.offsetFromUtc(), QDateTime::fromMSecsSinceEpoch(previous.toMSecsSinceEpoch()).offsetFromUtc());
}
