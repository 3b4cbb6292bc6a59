/*
 * Feeds a PortCounterTracker scripted sequences of five-counter reports and resets, then compares
 * its 64-bit per-counter totals and restart count. The first report is taken as it is, and growth
 * adds the difference. A drop adds the way across 2^32 when that is under half the range, and
 * otherwise restarts from the new values. A reset makes the next report start again, and a
 * separate test checks what report returns.
 */
#include "monitor/core/PortCounterTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr quint32 Max = 4294967295u;
// Range is 2^32, kept in 64 bits so totals past one wrap fit.
constexpr quint64 Range = quint64(1) << 32;

PortCounters bytes(quint32 tx, quint32 rx = 0, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
{
    PortCounters c;
    c.values = {tx, rx, pe, fe, oe};
    return c;
}

// One step of a case: a report, or the device's clear answer / start packet.
struct Step {
    enum Kind { Report, Reset } kind;
    PortCounters counters{};
};
Step report(PortCounters c) { return {Step::Report, c}; }
const Step reset{Step::Reset, {}};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::array<quint64, PortCounters::Count> totals;
    quint64 restarts;
};

// Lets gtest show a failing case by its name rather than as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class PortCounterTrackerCases : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PortCounterTrackerCases, TotalsFollowTheReports)
{
    PortCounterTracker tracker;
    EXPECT_FALSE(tracker.hasReport());
    for (const Step &step : GetParam().steps) {
        if (step.kind == Step::Reset)
            tracker.markReset();
        else
            tracker.report(step.counters);
    }
    EXPECT_EQ(tracker.totals(), GetParam().totals);
    EXPECT_EQ(tracker.restarts(), GetParam().restarts);
}

// From Max - 99 to 400 adds 100 + 400 = 500 on top of 2^32 - 100. From Range / 2 + 1 to 0 the step
// is 2^31 - 1, a wrap, while from Range / 2 it is exactly 2^31, a restart leaving the totals at 0.
// In the drop case the transmit counter could wrap by 31, but the receive drop from 300 would need
// 2^32 - 300, so all counters restart together. The last lambda names each test after its case, so
// names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Reports, PortCounterTrackerCases,
    ::testing::Values(
        Case{"FirstReportIsTakenAsItIs", {report(bytes(1000, 20, 1, 2, 3))}, {1000, 20, 1, 2, 3}, 0},
        Case{"GrowthAddsTheDifference", {report(bytes(1000, 20)), report(bytes(1500, 25))}, {1500, 25, 0, 0, 0}, 0},
        Case{"AnUnchangedReportAddsNothing", {report(bytes(7, 7, 7)), report(bytes(7, 7, 7))}, {7, 7, 7, 0, 0}, 0},
        Case{"AWrapIsAddedAcross",
             {report(bytes(Max - 99, 5)), report(bytes(400, 6))},
             {Range + 400, 6, 0, 0, 0},
             0},
        Case{"AWrapToExactlyZero", {report(bytes(Max)), report(bytes(0))}, {Range, 0, 0, 0, 0}, 0},
        Case{"SeveralWrapsAddUp",
             {report(bytes(Max - 10)), report(bytes(10)), report(bytes(Max - 10)), report(bytes(10))},
             {2 * Range + 10, 0, 0, 0, 0},
             0},
        Case{"AClearAnswerStartsAgainFromTheNewValue",
             {report(bytes(Max - 99, 5000)), report(bytes(400, 6000)), reset, report(bytes(30, 40))},
             {30, 40, 0, 0, 0},
             1},
        Case{"AStartAgainAlsoWhenTheNewValueIsNotSmaller",
             {report(bytes(100, 100)), reset, report(bytes(150, 90))},
             {150, 90, 0, 0, 0},
             1},
        Case{"OnlyTheFirstReportAfterAResetStartsAgain",
             {report(bytes(500)), reset, report(bytes(Max - 10)), report(bytes(5))},
             {Range + 5, 0, 0, 0, 0},
             1},
        // A drop from 5 to 0 errors without a clear would be a wrap of more than
        // four thousand million: the device restarted and its start packet was lost.
        Case{"ADropNoWrapCanExplainIsARestart",
             {report(bytes(Max - 10, 300, 5)), report(bytes(20, 0, 0))},
             {20, 0, 0, 0, 0},
             1},
        Case{"AStepJustUnderHalfTheRangeIsAWrap",
             {report(bytes(quint32(Range / 2 + 1))), report(bytes(0))},
             {Range, 0, 0, 0, 0},
             0},
        Case{"AStepOfHalfTheRangeIsARestart",
             {report(bytes(quint32(Range / 2))), report(bytes(0))},
             {0, 0, 0, 0, 0},
             1},
        Case{"EachCounterWrapsOnItsOwn",
             {report(bytes(Max, 10, Max - 1, 4, 4)), report(bytes(1, 20, 3, 4, 5))},
             {Range + 1, 20, Range + 3, 4, 5},
             0}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(PortCounterTracker, ReportSaysWhenTheTotalsStartedAgain)
{
    PortCounterTracker tracker;
    // The first report returns true because the totals start from it, although restarts() counts
    // only later starts.
    EXPECT_TRUE(tracker.report(bytes(10)));
    EXPECT_FALSE(tracker.report(bytes(Max - 5)));
    // From Max - 5 to 3 the step is 9, well under half the range.
    EXPECT_FALSE(tracker.report(bytes(3))) << "a wrap is no restart";
    tracker.markReset();
    EXPECT_TRUE(tracker.report(bytes(1)));
    // last() holds the raw report, not the totals.
    EXPECT_EQ(tracker.last(), bytes(1));
    EXPECT_TRUE(tracker.hasReport());
}
