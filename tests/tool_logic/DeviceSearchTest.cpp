/*
 * Tests the device search and the tool socket against a FakeDevice on loopback. A search sends one
 * search request to the fake, which answers the tool's own port; the search keeps one announcement
 * per MAC and drops replies too short to read. A search aimed at one address must reach it with
 * broadcast permission off, and a device's text line must stay one tab-separated line. Activating
 * the socket must fail, with the port in the message, while any other socket holds that port,
 * whatever bind mode that socket used.
 */
#include "tool/logic/DeviceSearch.h"
#include "tool/logic/ToolSocket.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/protocol/SearchRequest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {
// Builds an announcement whose addresses, firmware version and model are fixed, so tests vary only
// the MAC and the name; the field order here is the constructor's, not the column order of
// DeviceSearch::line.
DeviceAnnouncement device(const char *mac, const char *name = "Line")
{
    return DeviceAnnouncement{mac, "127.0.0.2", "127.0.0.1", "255.0.0.0", name, "127.0.0.1", "2.1.07", "CB-4100"};
}
} // namespace

TEST(DeviceSearch, FindsEachDeviceOnceByItsMac)
{
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    ToolSocket socket(fake.toolOptions());
    DeviceSearch search(socket);
    QSignalSpy found(&search, &DeviceSearch::deviceFound);

    ASSERT_TRUE(search.start());
    // The fake must take the request before it replies, because reply() answers the sender that
    // receive() recorded; without this call the replies would have no address to go to.
    const QNetworkDatagram request = fake.receive();
    ASSERT_TRUE(request.isValid());
    EXPECT_EQ(request.data(), SearchRequest::build());

    fake.reply(device("00-00-00-00-00-01").build());
    fake.reply(device("00-00-00-00-00-01", "again").build()); // duplicate within one search
    fake.reply(QByteArray("\x02g\x03"));                       // 3 bytes: dropped
    fake.reply(device("00-00-00-00-00-02").build().left(60) + "\x03"); // short: dropped
    fake.reply(device("00-00-00-00-00-03").build());
    // Two announcements must survive, 01 once and 03; the spy's wait runs the event loop so the
    // replies can be delivered.
    while (found.size() < 2)
        ASSERT_TRUE(found.wait(2000));
    // finish() lets go of the port, and with no other user the socket is no longer active.
    search.finish();
    EXPECT_FALSE(socket.isActive());
    // The entries keep the order of arrival, and the first entry keeps its first name, so the
    // later duplicate named "again" changed nothing.
    ASSERT_EQ(search.devices().size(), 2);
    EXPECT_EQ(search.devices()[0].name, "Line");
    EXPECT_EQ(search.devices()[1].macText, "00-00-00-00-00-03");
}

TEST(DeviceSearch, SearchByIpIsAUnicastWithBroadcastOff)
{
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    ToolNetworkOptions options = fake.toolOptions();
    options.broadcast = QHostAddress("127.0.0.3"); // the broadcast must not be used
    ToolSocket socket(options);
    DeviceSearch search(socket);
    ASSERT_TRUE(search.start(QHostAddress("127.0.0.2")));
    // The broadcast address above is not the fake's, so a request reaching the fake shows it went
    // straight to 127.0.0.2.
    EXPECT_FALSE(socket.broadcastPermission());
    EXPECT_TRUE(fake.receive().isValid());
}

TEST(DeviceSearch, LineIsTabSeparatedAndOneLineEvenForOddNames)
{
    DeviceAnnouncement d = device("00-1A-2B-3C-4D-5E", "Pump\troom\n2");
    // The tab and the newline inside the name each become a space, which keeps the line at eight
    // tab-separated fields.
    EXPECT_EQ(DeviceSearch::line(d),
              "CB-4100\t00-1A-2B-3C-4D-5E\t2.1.07\tPump room 2\t127.0.0.2\t255.0.0.0\t127.0.0.1\t127.0.0.1");
}

TEST(ToolSocket, ATakenPortIsReported)
{
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    QUdpSocket holder;
    // The holder binds in the platform's default mode, so the tool's bind to the same address and
    // port fails and its message names the port.
    ASSERT_TRUE(holder.bind(QHostAddress("127.0.0.1"), fake.port())); // exclusive
    ToolSocket socket(fake.toolOptions());
    EXPECT_FALSE(socket.activate());
    EXPECT_TRUE(socket.errorString().contains(QString::number(fake.port())));
}

TEST(ToolSocket, ThePortIsNeverSharedWithAnotherSocket)
{
    // Two programs on one tool port take each other's answers: whoever holds the port,
    // sharing it or not, the tool does not bind beside it.
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    const QString inUse = QStringLiteral("UDP port %1 is in use by another program").arg(fake.port());
    // A default bind and a shared, reuse-hinted bind by another socket must both make activation
    // fail with the same message.
    for (const QAbstractSocket::BindMode mode :
         {QAbstractSocket::BindMode(QAbstractSocket::DefaultForPlatform),
          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint}) {
        QUdpSocket holder;
        ASSERT_TRUE(holder.bind(QHostAddress("127.0.0.1"), fake.port(), mode));
        ToolSocket socket(fake.toolOptions());
        EXPECT_FALSE(socket.activate()) << int(mode);
        EXPECT_EQ(socket.errorString(), inUse);
    }
    // Another tool: the second one is refused until the first lets go.
    ToolSocket first(fake.toolOptions());
    ToolSocket second(fake.toolOptions());
    // Between two tools, the first one's bind keeps the port: the second fails, even a plain
    // socket that asks to share cannot bind beside it, and after deactivate() the second succeeds.
    ASSERT_TRUE(first.activate());
    EXPECT_FALSE(second.activate());
    EXPECT_EQ(second.errorString(), inUse);
    QUdpSocket beside;
    EXPECT_FALSE(beside.bind(QHostAddress("127.0.0.1"), fake.port(), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    first.deactivate();
    EXPECT_TRUE(second.activate()) << second.errorString().toStdString();
}
