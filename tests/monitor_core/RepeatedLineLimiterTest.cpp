/*
 * Tests two helpers driven by explicit times. RepeatedLineLimiter lets the first few lines of each
 * text through and then only counts them, reporting the counts once a minute through summaries()
 * or at the end through finish(). PendingStarts is a bounded set of device addresses in which
 * leftovers of an earlier run give way, oldest first, to entries of this run.
 */
#include "monitor/core/PendingStarts.h"
#include "monitor/core/RepeatedLineLimiter.h"

#include <gtest/gtest.h>

namespace {
// Builds a time of 10:mm:ss on one fixed day, so the summary texts can be compared character for
// character.
QDateTime at(int mm, int ss) { return QDateTime(QDate(2026, 12, 1), QTime(10, mm, ss)); }
} // namespace

TEST(RepeatedLineLimiter, TheFirstFewLinesOfAKindThenOneSummaryAMinute)
{
    RepeatedLineLimiter limiter;
    int written = 0;
    for (int i = 0; i < 100; ++i)
        written += limiter.admit("alive", at(0, i % 50)) ? 1 : 0;
    // The seconds run 0..49 twice. The summary below spans the first counted line, at 10:00:10, to
    // the latest time counted, 10:00:49.
    EXPECT_EQ(written, RepeatedLineLimiter::FreeLines);
    EXPECT_TRUE(limiter.admit("other kind", at(0, 10))) << "each kind has its own count";
    EXPECT_TRUE(limiter.summaries(at(0, 59)).isEmpty()) << "the minute is not over";
    EXPECT_EQ(limiter.summaries(at(1, 0)).join('|').toStdString(),
              QStringLiteral("%1 more lines \"alive\" not written between 10:00:10 and 10:00:49.")
                  .arg(100 - RepeatedLineLimiter::FreeLines)
                  .toStdString());

    // The flood goes on: only the count, once a minute.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(limiter.admit("alive", at(1, 30)));
    EXPECT_EQ(limiter.summaries(at(2, 0)).join('|').toStdString(),
              "30 more lines \"alive\" not written between 10:01:30 and 10:01:30.");
    // A quiet minute, and the kind starts afresh.
    EXPECT_TRUE(limiter.summaries(at(3, 0)).isEmpty());
    EXPECT_TRUE(limiter.admit("alive", at(3, 1)));
    // That is 90 counted in the first flood plus 30 in the second, which only adds up with
    // FreeLines at 10.
    EXPECT_EQ(limiter.suppressedTotal(), 120u);
}

TEST(RepeatedLineLimiter, WhatIsCountedAtTheEndIsSummedUp)
{
    RepeatedLineLimiter limiter;
    for (int i = 0; i < RepeatedLineLimiter::FreeLines + 3; ++i)
        limiter.admit("table full", at(0, 5));
    EXPECT_EQ(limiter.finish().join('|').toStdString(), "3 more lines \"table full\" not written between 10:00:05 and 10:00:05.");
    // finish() empties the counts, so a second call has nothing left to report.
    EXPECT_TRUE(limiter.finish().isEmpty());
}

TEST(PendingStarts, NewStartsPushOutTheOldestLeftoversOfEarlierRunsButNotEachOther)
{
    PendingStarts pending(3);
    for (const char *mac : {"E1", "E2", "E3", "E4", "E5"})
        pending.addFromEarlierRun(mac);
    EXPECT_EQ(pending.trim(), (QStringList{"E1", "E2"})) << "oldest first";
    EXPECT_EQ(pending.size(), 3);

    QString dropped;
    EXPECT_TRUE(pending.admit("E4", &dropped)) << "a leftover heard from again stays, now of this run";
    EXPECT_TRUE(dropped.isEmpty());
    // E3 and E5 are still leftovers, so the older of them goes first. E4 stopped counting as a
    // leftover once it was admitted again.
    EXPECT_TRUE(pending.admit("N1", &dropped));
    EXPECT_EQ(dropped, "E3");
    dropped.clear();
    EXPECT_TRUE(pending.admit("N2", &dropped));
    EXPECT_EQ(dropped, "E5");
    dropped.clear();
    EXPECT_FALSE(pending.admit("N3", &dropped)) << "this run's devices are not pushed out";
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_TRUE(pending.contains("E4") && pending.contains("N1") && pending.contains("N2"));

    pending.remove("N1"); // it reported its information
    // Removing N1 frees a place, so N3 fits without pushing anything out.
    EXPECT_TRUE(pending.admit("N3", &dropped));
    EXPECT_EQ(pending.size(), 3);
}
