#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/UdpServer.h"

#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

struct Received {
    QByteArray bytes;
    quint16 port;
    int depth; // handlers running when this one started, itself included
};

} // namespace

// A handler that opens a box runs a nested event loop while the box is open. Datagrams
// that arrive meanwhile must wait: read then, they would land in the buffers the outer
// batch is still handing out, and the outer batch would hand other datagrams' bytes
// to its handler under its own senders' addresses.
TEST(UdpServer, AHandlerThatRunsTheEventLoopIsNeverEnteredAgainAndEveryDatagramKeepsItsSender)
{
    UdpServer server;
    QString error;
    ASSERT_TRUE(server.open(0, &error, QHostAddress::LocalHost)) << error.toStdString();
    QUdpSocket first;
    QUdpSocket second;
    ASSERT_TRUE(first.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.bind(QHostAddress::LocalHost, 0));
    auto send = [&](QUdpSocket &from, const QByteArray &bytes) {
        ASSERT_EQ(from.writeDatagram(bytes, QHostAddress::LocalHost, server.localPort()), bytes.size());
    };

    ScriptedPrompter prompter;
    int passes = 0;
    prompter.closeBoxWhen = [&passes] { return ++passes > 20; };
    QList<Received> received;
    int depth = 0;
    server.setHandler([&](const QByteArray &datagram, const QString &address, quint16 port) {
        EXPECT_EQ(address, "127.0.0.1");
        ++depth;
        received.append({datagram, port, depth});
        if (datagram == "A-first") {
            // Two more arrive while the box is open.
            send(second, "D-second-longer");
            send(first, "E");
            prompter.message(Prompter::Box::Plain, "Configuration request fail!!");
        }
        --depth;
    });

    // Three are queued before the server reads: they come in one batch.
    send(first, "A-first");
    send(second, "B-second");
    send(first, "C-first-long");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 5; }, 10000)) << received.size();

    const QList<QPair<QByteArray, quint16>> expected = {
        {"A-first", first.localPort()},          {"B-second", second.localPort()}, {"C-first-long", first.localPort()},
        {"D-second-longer", second.localPort()}, {"E", first.localPort()},
    };
    ASSERT_EQ(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].bytes.toStdString(), expected[i].first.toStdString());
        EXPECT_EQ(received[i].port, expected[i].second);
        EXPECT_EQ(received[i].depth, 1) << "a handler ran inside another";
    }
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
}
