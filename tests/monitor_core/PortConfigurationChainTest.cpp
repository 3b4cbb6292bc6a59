/*
 * Drives PortConfigurationChain through recording callbacks. It asks ports from 1 up to the count
 * one at a time, and moves on only when the port it is waiting for answers. It stops after the
 * last answer, on an answer timeout, or when a request cannot be made. Each stop leaves the answer
 * timer inactive, and later answers or timeouts report nothing.
 */
#include "monitor/core/PortConfigurationChain.h"

#include <gtest/gtest.h>

namespace {

// A chain whose requests are recorded; `refuseFrom` makes asking that port fail.
struct RecordedChain {
    PortConfigurationChain chain;
    QList<int> asked;
    QList<int> unanswered;
    // Zero lets every request succeed; otherwise asking any port from this number up returns
    // false.
    int refuseFrom = 0;
    RecordedChain()
    {
        // The callbacks capture this, so a RecordedChain must stay where it was constructed.
        chain.ask = [this](int port) {
            asked << port;
            return refuseFrom == 0 || port < refuseFrom;
        };
        chain.unanswered = [this](int port) { unanswered << port; };
    }
};

} // namespace

TEST(PortConfigurationChain, AsksEachPortInTurnAndEndsAfterTheLast)
{
    RecordedChain r;
    r.chain.start(3);
    EXPECT_EQ(r.asked, QList<int>{1});
    EXPECT_TRUE(r.chain.running());
    EXPECT_TRUE(r.chain.answerTimer.isActive());
    EXPECT_EQ(r.chain.answerTimer.interval(), 10000);

    EXPECT_FALSE(r.chain.answered(2)) << "an answer for another port does not stand for port 1";
    EXPECT_EQ(r.chain.received(), 0);
    EXPECT_TRUE(r.chain.answered(1));
    EXPECT_TRUE(r.chain.answered(2));
    // Each accepted answer asks the next port, so after ports 1 and 2 answer, port 3 is the one
    // waiting.
    EXPECT_EQ(r.asked, QList<int>({1, 2, 3}));
    EXPECT_TRUE(r.chain.answered(3));
    EXPECT_EQ(r.chain.received(), 3);
    EXPECT_FALSE(r.chain.running());
    EXPECT_FALSE(r.chain.answerTimer.isActive());
    EXPECT_FALSE(r.chain.answered(4)) << "late answers are ignored";
    EXPECT_TRUE(r.unanswered.isEmpty());
}

TEST(PortConfigurationChain, AnUnansweredPortEndsTheChainOnce)
{
    RecordedChain r;
    r.chain.start(4);
    r.chain.answered(1);
    // Port 1 answered and port 2 was asked, so the timeout names port 2.
    r.chain.answerTimerTimeout();
    EXPECT_EQ(r.unanswered, QList<int>{2});
    EXPECT_FALSE(r.chain.running());
    r.chain.answerTimerTimeout();
    EXPECT_EQ(r.unanswered, QList<int>{2}) << "a stopped chain reports nothing more";
}

TEST(PortConfigurationChain, ARequestThatCannotBeQueuedEndsTheChain)
{
    RecordedChain r;
    r.refuseFrom = 2;
    r.chain.start(4);
    // The answer for port 1 still counts as accepted, even though asking port 2 then fails and
    // ends the chain.
    EXPECT_TRUE(r.chain.answered(1));
    EXPECT_EQ(r.asked, QList<int>({1, 2}));
    EXPECT_FALSE(r.chain.running());
    EXPECT_FALSE(r.chain.answerTimer.isActive());
}

TEST(PortConfigurationChain, BeginWaitsForSomethingElseBeforeThePorts)
{
    RecordedChain r;
    r.chain.begin(2);
    r.chain.waitForAnswer();
    EXPECT_TRUE(r.chain.running());
    EXPECT_TRUE(r.asked.isEmpty());
    // Nothing was asked, yet the chain treats port 1 as pending, so a timeout reports it
    // unanswered.
    EXPECT_EQ(r.chain.askedPort(), 1);
    r.chain.answerTimerTimeout();
    EXPECT_EQ(r.unanswered, QList<int>{1});

    r.chain.begin(2);
    EXPECT_TRUE(r.chain.askNext());
    EXPECT_EQ(r.asked, QList<int>{1});
    r.chain.stop();
    EXPECT_FALSE(r.chain.askNext()) << "a stopped chain asks nothing";
}
