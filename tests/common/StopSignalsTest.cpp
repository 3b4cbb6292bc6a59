#include "common/StopSignals.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

int openFiles() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size()); }

std::atomic<int> g_beforeCalls{0};
void countingHandler(int) { ++g_beforeCalls; }

// A handler of our own for SIGHUP while the test runs, so a stop signal that reaches
// no instance is counted instead of ending the test program.
class OwnHangUpHandler {
public:
    OwnHangUpHandler()
    {
        struct sigaction action = {};
        action.sa_handler = countingHandler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, &m_old);
        g_beforeCalls = 0;
    }
    ~OwnHangUpHandler() { sigaction(SIGHUP, &m_old, nullptr); }

private:
    struct sigaction m_old = {};
};

} // namespace

TEST(StopSignals, EachInstanceClosesItsSocketPair)
{
    const int before = openFiles();
    for (int i = 0; i < 20; ++i) {
        StopSignals stop;
        EXPECT_GT(openFiles(), before);
    }
    EXPECT_EQ(openFiles(), before);
}

TEST(StopSignals, ASignalReachesTheNewestInstanceThenTheOneBeforeAndFinallyTheHandlingFromBefore)
{
    const OwnHangUpHandler own;
    int firstStops = 0;
    {
        StopSignals first;
        QObject::connect(&first, &StopSignals::stopRequested, [&] { ++firstStops; });
        {
            StopSignals second;
            int secondStops = 0;
            QObject::connect(&second, &StopSignals::stopRequested, [&] { ++secondStops; });
            ::raise(SIGHUP);
            ::raise(SIGHUP);
            EXPECT_TRUE(QTest::qWaitFor([&] { return secondStops > 0; }, 5000));
            EXPECT_EQ(secondStops, 1) << "two signals before the event loop looked: one stop";
            EXPECT_EQ(firstStops, 0);
        }
        ::raise(SIGHUP);
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstStops > 0; }, 5000));
    }
    EXPECT_EQ(g_beforeCalls, 0);
    ::raise(SIGHUP);
    EXPECT_EQ(g_beforeCalls, 1) << "the handling from before the first instance is back";
}

// The handler runs between any two instructions, for instance between a failed call
// and the error message that reads errno. Even when its own write fails (the pair is
// full of stops nobody has read yet), errno is what it was.
TEST(StopSignals, TheHandlerLeavesErrnoAsItFoundIt)
{
    const OwnHangUpHandler own;
    StopSignals stop;
    for (int i = 0; i < 5000; ++i) {
        errno = ENOTTY;
        ::raise(SIGHUP);
        ASSERT_EQ(errno, ENOTTY) << "after " << i + 1 << " signals";
    }
    int stops = 0;
    QObject::connect(&stop, &StopSignals::stopRequested, [&] { ++stops; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops > 0; }, 5000));
}
