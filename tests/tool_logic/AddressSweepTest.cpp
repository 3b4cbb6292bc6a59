#include "tool/logic/AddressSweep.h"
#include "tool/logic/ToolSocket.h"
#include "tool/logic/TokenBucket.h"

#include "tests/tool_logic/FakeDevice.h"
#include "tests/tool_logic/FakeSteadyClock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

TEST(TokenBucket, NeverLetsMoreThanTheRateThroughOverAnyStretch)
{
    FakeSteadyClock clock;
    TokenBucket bucket(clock, 200.0);
    // The first leaves at once; then one every 5 ms, whatever the caller asks.
    EXPECT_TRUE(bucket.tryTake());
    EXPECT_FALSE(bucket.tryTake());
    EXPECT_EQ(bucket.nsUntilNext(), 5'000'000);
    clock.advanceMs(4.9);
    EXPECT_FALSE(bucket.tryTake());
    clock.advanceMs(0.1);
    EXPECT_TRUE(bucket.tryTake());
    // A pause saves up no more than the burst (one here): no flood after an idle second.
    clock.advanceMs(1000);
    EXPECT_EQ(bucket.available(), 1);
    EXPECT_TRUE(bucket.tryTake());
    EXPECT_FALSE(bucket.tryTake());

    // Over a long run, polled every millisecond: exactly rate x time (+ the first).
    TokenBucket steady(clock, 200.0);
    int taken = 0;
    for (int ms = 0; ms < 2000; ++ms) {
        while (steady.tryTake())
            ++taken;
        clock.advanceMs(1);
    }
    EXPECT_EQ(taken, 1 + 1999 / 5);
}

TEST(TokenBucket, AHigherRateWithABurstKeepsItsAverage)
{
    FakeSteadyClock clock;
    TokenBucket bucket(clock, 10000.0, 20.0);
    int taken = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        while (bucket.tryTake())
            ++taken;
        clock.advanceMs(1);
    }
    EXPECT_GE(taken, 9990);
    EXPECT_LE(taken, 10001);
}

namespace {
// The sweep sends to a loopback range from a tool socket on 127.0.0.1; the clock is the
// test's, and sendDue() is called by hand, so the rate is checked without waiting.
class AddressSweepTest : public ::testing::Test {
protected:
    FakeDevice device; // only for a port that is free on loopback
    ToolSocket socket{device.toolOptions()};
    FakeSteadyClock clock;
};
} // namespace

TEST_F(AddressSweepTest, SendsAtTheRateAndNoFaster)
{
    ASSERT_TRUE(device.isValid());
    AddressSweep sweep(socket, clock, 200.0);
    sweep.setTargets({*AddressRange::parse("127.0.3.0/26")}); // 62 hosts
    QSignalSpy finished(&sweep, &AddressSweep::finished);
    ASSERT_TRUE(sweep.start());
    EXPECT_EQ(sweep.sent(), 1u);
    // However often it is woken, a request leaves only every 5 ms.
    for (int i = 0; i < 10; ++i)
        sweep.sendDue();
    EXPECT_EQ(sweep.sent(), 1u);
    // A late wake-up is made up for by one request, no more: a pause saves up nothing.
    clock.advanceMs(50);
    sweep.sendDue();
    EXPECT_EQ(sweep.sent(), 3u);
    // Woken at odd moments, it never runs ahead of one request every 5 ms (+ the bucket).
    double elapsedMs = 0;
    for (int step = 0; step < 200 && sweep.isRunning(); ++step) {
        const double ms = step % 3 == 0 ? 7.5 : 1.25;
        clock.advanceMs(ms);
        elapsedMs += ms;
        sweep.sendDue();
        EXPECT_LE(double(sweep.sent()), 3.0 + elapsedMs / 5.0) << "after " << elapsedMs << " ms";
    }
    EXPECT_EQ(sweep.sent(), 62u);
    EXPECT_EQ(sweep.failedSends(), 0u);
    EXPECT_TRUE(sweep.isDone());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AddressSweepTest, TheTimerPacesARealSweep)
{
    ASSERT_TRUE(device.isValid());
    SystemSteadyClock realClock;
    // The bucket fills from the moment the sweep is made, not from start(): a slow set-up
    // (a sanitizer build) hands the first request a second token. So the watch starts first.
    QElapsedTimer took;
    took.start();
    AddressSweep sweep(socket, realClock, 1000.0);
    sweep.setTargets({*AddressRange::parse("127.0.3.1-40")});
    QSignalSpy finished(&sweep, &AddressSweep::finished);
    ASSERT_TRUE(sweep.start());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(sweep.sent(), 40u);
    // The bucket starts with one token and earns one a millisecond: 39 ms at the least.
    EXPECT_GE(took.elapsed(), 39);
}

TEST_F(AddressSweepTest, WalksEveryRangeInTurnAndReachesTheDeviceAtItsAddress)
{
    ASSERT_TRUE(device.isValid());
    AddressSweep sweep(socket, clock, 200.0);
    sweep.setTargets({*AddressRange::parse("127.0.3.1-2"), *AddressRange::parse("127.0.0.2")});
    EXPECT_EQ(sweep.total(), 3u);
    ASSERT_TRUE(sweep.start());
    for (int i = 0; i < 2; ++i) {
        clock.advanceMs(5);
        sweep.sendDue();
    }
    EXPECT_EQ(sweep.sent(), 3u); // the first at once, then one every 5 ms
    EXPECT_TRUE(sweep.isDone());
    EXPECT_FALSE(sweep.isRunning());
    const QNetworkDatagram request = device.receive();
    ASSERT_TRUE(request.isValid());
    EXPECT_EQ(request.data(), QByteArray("\x02g\x03", 3));
}
