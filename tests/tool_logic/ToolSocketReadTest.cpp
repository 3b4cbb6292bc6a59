#include "tool/logic/ToolSocket.h"
#include "tests/tool_logic/FakeDevice.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace {
// The tool socket on 127.0.0.1 and a device on 127.0.0.2 that writes to it.
class ToolSocketRead : public ::testing::Test {
protected:
    FakeDevice device;
    ToolSocket socket{device.toolOptions()};
    QUdpSocket sender;
    int received = 0;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(sender.bind(QHostAddress("127.0.0.2"), 0));
        QObject::connect(&socket, &ToolSocket::datagramReceived, [this] { ++received; });
        ASSERT_TRUE(socket.activate()) << socket.errorString().toStdString();
    }
    void send(int count)
    {
        for (int i = 0; i < count; ++i)
            sender.writeDatagram(QByteArray("\x02g") + QByteArray::number(i) + "\x03", QHostAddress("127.0.0.1"),
                                 device.port());
    }
};
} // namespace

TEST_F(ToolSocketRead, AFloodIsReadInBatchesWithTheEventLoopBetweenThem)
{
    // A timer started while the first datagram is handled fires after that batch,
    // not after the whole flood.
    socket.setReadLimits(10, 1000);
    int seenByTimer = -1;
    QObject::connect(&socket, &ToolSocket::datagramReceived, [&] {
        if (received == 1)
            QTimer::singleShot(0, [&] { seenByTimer = received; });
    });
    send(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == 50; }, 5000)) << received << " of 50";
    EXPECT_EQ(seenByTimer, 10);
}

TEST_F(ToolSocketRead, DatagramsWhoseReadNotificationWentMissingAreReadByThePeriodicCheck)
{
    // The socket's own notification never arrives (as when the event loop loses it).
    auto *udp = socket.findChild<QUdpSocket *>();
    ASSERT_NE(udp, nullptr);
    udp->blockSignals(true);
    send(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == 3; }, 5000)) << received << " of 3";
}

TEST_F(ToolSocketRead, AClosedPortReadsNothingAndStopsChecking)
{
    socket.deactivate();
    EXPECT_FALSE(socket.isActive());
    socket.readPending(); // no warning about an unbound socket, nothing read
    EXPECT_EQ(received, 0);
}
