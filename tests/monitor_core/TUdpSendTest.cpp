/*
 * Tests TUdpSend, which moves requests from a SendQueue to a DatagramSender one at a time on each
 * sendStep, on a 5 ms timer that start() turns on. The tests call sendStep directly instead of
 * waiting on the timer. FakeServer records what it sends; it can be made inactive, or made to fail
 * for one address. A pass sends nothing before start, after stop, or while the server is inactive,
 * and any request it skips stays queued in order. A failed send writes one log line through the
 * callback, adds to failedCount, and does not stop the later requests.
 */
#include "monitor/core/DatagramSender.h"
#include "monitor/core/SendQueue.h"
#include "monitor/core/TUdpSend.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The explicit length of 4 is needed because the bytes contain a zero byte, where a plain C-string
// constructor would stop.
const QByteArray AliveRequest("\x02\x88\x00\x03", 4);

struct SentDatagram {
    QByteArray bytes;
    QString address;
    quint16 port;
};

class FakeServer final : public DatagramSender {
public:
    bool active = true;
    QString failFor; // sends to this address fail
    std::vector<SentDatagram> sent;

    bool isActive() const override { return active; }
    // A failing send fills error only when a pointer is given, returns false and records nothing.
    bool sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error) override
    {
        if (address == failFor) {
            if (error)
                *error = "Host not found";
            return false;
        }
        sent.push_back({bytes, address, port});
        return true;
    }
};

class TUdpSendTest : public ::testing::Test {
protected:
    SendQueue queue;
    FakeServer server;
    QStringList log;
    // Members are constructed in declaration order, so the queue and the server already exist when
    // the sender is built with references to them.
    TUdpSend sender{queue, server, [this](const QString &line) { log << line; }};

    // Each call stands for one timer tick.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            sender.sendStep();
    }
};

} // namespace

TEST_F(TUdpSendTest, PacesOneRequestPerFiveMillisecondPass)
{
    sender.start();
    EXPECT_TRUE(sender.timer().isActive());
    EXPECT_EQ(sender.timer().interval(), 5);
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    // Only one of the two queued requests leaves in a single pass; the other waits for the next
    // pass.
    sender.sendStep();
    EXPECT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(queue.size(), 1);
}

TEST_F(TUdpSendTest, ThreeRequestsLeaveInQueueOrderAsSingleDatagrams)
{
    sender.start();
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, QByteArray("\x02\x20\x01\x03", 4)));
    ASSERT_TRUE(queue.queueRequest("127.0.0.3", 4002, QByteArray("\x02\x30\x0C\x03", 4)));
    ASSERT_TRUE(queue.queueRequest("127.0.0.4", 4003, QByteArray("\x02\x99\x00\x03", 4)));
    // Five passes for three requests: the two extra passes find the queue empty and send nothing
    // more.
    steps(5);
    ASSERT_EQ(server.sent.size(), 3u);
    EXPECT_EQ(server.sent[0].address, "127.0.0.2");
    EXPECT_EQ(server.sent[0].port, 4001);
    EXPECT_EQ(server.sent[0].bytes, QByteArray("\x02\x20\x01\x03", 4));
    EXPECT_EQ(server.sent[1].address, "127.0.0.3");
    EXPECT_EQ(server.sent[1].bytes, QByteArray("\x02\x30\x0C\x03", 4));
    EXPECT_EQ(server.sent[2].address, "127.0.0.4");
    EXPECT_EQ(server.sent[2].port, 4003);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(TUdpSendTest, RequestsQueuedBeforeTheServerIsActiveWaitAndLeaveOldestFirst)
{
    server.active = false;
    sender.start();
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    ASSERT_TRUE(queue.queueRequest("127.0.0.3", 4001, AliveRequest));
    // While the server is inactive, passes leave both requests queued instead of dropping them.
    steps(4);
    EXPECT_TRUE(server.sent.empty());
    EXPECT_EQ(queue.size(), 2);

    server.active = true;
    steps(2);
    ASSERT_EQ(server.sent.size(), 2u);
    EXPECT_EQ(server.sent[0].address, "127.0.0.2");
    EXPECT_EQ(server.sent[1].address, "127.0.0.3");
}

TEST_F(TUdpSendTest, NothingLeavesAfterStop)
{
    sender.start();
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    sender.stop();
    EXPECT_FALSE(sender.isRunning());
    EXPECT_FALSE(sender.timer().isActive());
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    // A request queued after stop stays queued, even when sendStep is called directly.
    steps(3);
    EXPECT_TRUE(server.sent.empty());
    EXPECT_EQ(queue.size(), 2);
}

TEST_F(TUdpSendTest, NothingLeavesBeforeStart)
{
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, AliveRequest));
    sender.sendStep();
    EXPECT_TRUE(server.sent.empty());
}

TEST_F(TUdpSendTest, FailedSendIsReportedAndTheNextRequestStillLeaves)
{
    server.failFor = "no.such.host";
    sender.start();
    ASSERT_TRUE(queue.queueRequest("no.such.host", 4001, AliveRequest));
    ASSERT_TRUE(queue.queueRequest("127.0.0.5", 4001, AliveRequest));
    // The first pass fails on the unreachable host, and the second sends the next request.
    steps(2);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("no.such.host")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("4001"));
    EXPECT_TRUE(log[0].contains("Host not found"));
    EXPECT_TRUE(sender.isRunning());
    EXPECT_EQ(sender.failedCount(), 1);
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].address, "127.0.0.5");
}

TEST_F(TUdpSendTest, EmptyQueuePassSendsNothing)
{
    sender.start();
    steps(3);
    EXPECT_TRUE(server.sent.empty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(sender.isRunning());
}
