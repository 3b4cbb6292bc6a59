#include "tests/monitor_ops/OpsFixture.h"

#include <QElapsedTimer>

#include <vector>

namespace {
const char *MacA = "0011223344AA";
}

// Whatever clients do to the HTTP endpoint, the monitor keeps handling datagrams
// and answering scrapes. Short time limits here so the slow cases end quickly.
class HostileHttp : public OpsTest {
protected:
    HttpGate::Limits limits() const override
    {
        HttpGate::Limits l;
        l.requestTimeoutMs = 700;
        l.lifetimeMs = 3000;
        return l;
    }

    void SetUp() override
    {
        OpsTest::SetUp();
        startAndReport(MacA, "Boiler-3");
        ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    }

    // A datagram of the device through the real socket is handled while the
    // hostile clients are connected, and a scrape is answered.
    void expectMonitorAnswers(const char *what)
    {
        const quint64 before = engine->counters().handled;
        sender.writeDatagram(deviceFrame(macBytes(MacA), 0x88, 0, {}), QHostAddress::LocalHost,
                             quint16(engine->settings().general.serverPort));
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine->counters().handled > before; }, 5000))
            << what << ": the datagram was not handled";
        const HttpReply scrape = http(get("/metrics"));
        EXPECT_EQ(scrape.status, 200) << what << ": " << scrape.raw.left(200).toStdString();
        EXPECT_TRUE(scrape.body.contains("corvanel_device_up{mac=\"0011223344AA\"} 1")) << what;
    }

    // Opens a connection and sends `bytes` without waiting for anything.
    QTcpSocket *connectAndSend(const QByteArray &bytes)
    {
        auto *socket = new QTcpSocket(&clients);
        socket->connectToHost(QHostAddress::LocalHost, service->endpoint().port());
        if (!bytes.isEmpty())
            socket->write(bytes);
        return socket;
    }
    static bool closed(QTcpSocket *socket) { return socket->state() == QAbstractSocket::UnconnectedState; }

    QUdpSocket sender;
    QObject clients;
};

TEST_F(HostileHttp, RequestsThatAreRefusedWithTheirReason)
{
    struct Case {
        const char *name;
        QByteArray request;
        int status;
    };
    const QByteArray megabyteHeader = "GET /metrics HTTP/1.1\r\nX-Filler: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n";
    const QByteArray manyHeaders = [] {
        QByteArray r = "GET /metrics HTTP/1.1\r\n";
        for (int i = 0; i < 3000; ++i)
            r += "X-" + QByteArray::number(i) + ": y\r\n";
        return r + "\r\n";
    }();
    const Case cases[] = {
        {"a 1 MB header", megabyteHeader, 431},
        {"3000 headers", manyHeaders, 431},
        {"a 20 kB path", "GET /" + QByteArray(20000, 'p') + " HTTP/1.1\r\n\r\n", 431},
        {"a path of 8 kB", "GET /" + QByteArray(8000, 'p') + " HTTP/1.1\r\n\r\n", 404},
        {"POST to the metrics", "POST /metrics HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n", 405},
        {"CONNECT", "CONNECT 127.0.0.1:22 HTTP/1.1\r\n\r\n", 405},
        {"a GET with a body", "GET /metrics HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n", 400},
        {"binary junk", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {"NUL bytes in the request line", QByteArray("GET /\0metrics HTTP/1.1\r\n\r\n", 27), 400},
        {"two requests on one connection: the first is answered", "GET /nothing HTTP/1.1\r\n\r\nGET /metrics HTTP/1.1\r\n\r\n", 404},
        {"a path with percent signs", "GET /%%%%/%ZZ HTTP/1.1\r\n\r\n", 404},
        {"a path with UTF-8", "GET /\xEB\xB3\xB4 HTTP/1.1\r\n\r\n", 404},
    };
    for (const Case &c : cases) {
        const HttpReply reply = exchange(QHostAddress::LocalHost, service->endpoint().port(), c.request);
        EXPECT_TRUE(reply.closedByServer) << c.name;
        // A server that closes with a request still unread resets the connection,
        // which may take its answer with it; an answer that arrives is the right one.
        if (reply.status != 0 || c.status != 431) {
            EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.left(200).toStdString();
        }
        expectMonitorAnswers(c.name);
    }
    const HttpGate::Statistics &s = service->endpoint().gate().statistics();
    EXPECT_EQ(s.refusedTooLarge, 3u);
    EXPECT_EQ(s.refusedMethod, 2u);
}

TEST_F(HostileHttp, AClientThatNeverFinishesItsRequestIsAnsweredAndDropped)
{
    // The watch starts before the clients connect, so it never runs shorter than the
    // gate's own deadline, however long the checks in between take on a loaded machine.
    QElapsedTimer waited;
    waited.start();
    QTcpSocket *slow = connectAndSend("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    QTcpSocket *silent = connectAndSend({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().openConnections() == 2; }, 5000));
    // While they hang, the monitor works as usual.
    expectMonitorAnswers("while two clients hang");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(slow) && closed(silent); }, 10000));
    // A coarse timer may fire up to 5 % early.
    const int deadlineMs = limits().requestTimeoutMs;
    EXPECT_GE(waited.elapsed(), deadlineMs - deadlineMs / 20 - 1) << "not before its time";
    EXPECT_EQ(service->endpoint().gate().statistics().refusedSlow, 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().openConnections() == 0; }, 5000));
    expectMonitorAnswers("after they were dropped");
}

TEST_F(HostileHttp, FiveHundredConnectionsAtOnceDoNotLockOutAScrape)
{
    std::vector<QTcpSocket *> flood;
    for (int i = 0; i < 500; ++i)
        flood.push_back(connectAndSend({}));
    // Every one of them is taken and then held or made room for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().statistics().accepted >= 500; }, 15000))
        << service->endpoint().gate().statistics().accepted;
    EXPECT_EQ(service->endpoint().gate().statistics().refusedBusy, 0u);
    EXPECT_LE(service->endpoint().gate().openConnections(), service->endpoint().gate().limits().maxConnections);
    // The idle ones make room for a scraper.
    expectMonitorAnswers("with 500 idle connections");
    EXPECT_GT(service->endpoint().gate().statistics().evicted, 400u);
    for (QTcpSocket *socket : flood)
        socket->abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().openConnections() == 0; }, 5000))
        << service->endpoint().gate().openConnections();
}

TEST_F(HostileHttp, WhenEveryPlaceServesAnAnswerANewConnectionIsRefusedAtOnce)
{
    // Clients that ask for the metrics and never read the answer hold their places
    // until the answer's lifetime is up.
    HttpGate::Limits l;
    l.maxConnections = 3;
    l.lifetimeMs = 1500;
    HttpService small(*engine, *totals, l);
    HttpSettings settings;
    settings.port = 0;
    ASSERT_TRUE(small.start(settings));
    // A few hundred devices make an answer larger than the system's socket buffers.
    for (int d = 0; d < 200; ++d) {
        const QByteArray mac = QByteArray("0011223300") + QByteArray::number(d, 16).rightJustified(2, '0').toUpper();
        startAndReport(mac.constData(), "Filler");
        for (int p = 1; p <= 16; ++p)
            receive(deviceFrame(macBytes(mac.constData()), 0x72, quint8(p), countersPayload(p, p)));
    }
    std::vector<QTcpSocket *> readers;
    for (int i = 0; i < 3; ++i) {
        auto *socket = new QTcpSocket(&clients);
        socket->setReadBufferSize(1); // reads (almost) nothing
        socket->connectToHost(QHostAddress::LocalHost, small.endpoint().port());
        socket->write(get("/metrics"));
        readers.push_back(socket);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.endpoint().gate().statistics().handedOver == 3; }, 5000));
    const HttpReply refused = exchange(QHostAddress::LocalHost, small.endpoint().port(), get("/metrics"));
    EXPECT_EQ(refused.status, 503) << refused.raw.left(200).toStdString();
    EXPECT_EQ(refused.header("Retry-After"), "1");
    // Their lifetime cuts them, and the places are free again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.endpoint().gate().statistics().cut == 3; }, 10000));
    const HttpReply answered = exchange(QHostAddress::LocalHost, small.endpoint().port(), get("/"));
    EXPECT_EQ(answered.status, 200);
    expectMonitorAnswers("after the readers were cut");
}

TEST_F(HostileHttp, AHeadSentInPiecesIsPutTogether)
{
    // The head arrives in pieces, split inside the line ends, each piece after the
    // endpoint has looked at the one before.
    const QByteArray request = get("/metrics");
    QTcpSocket *client = connectAndSend({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->state() == QAbstractSocket::ConnectedState; }, 5000));
    QByteArray answer;
    for (qsizetype at = 0; at < request.size(); at += 3) {
        client->write(request.mid(at, 3));
        client->flush();
        // Nothing is answered before the head is whole.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (at + 3 < request.size()) {
            EXPECT_FALSE(client->bytesAvailable() > 0) << "answered after " << at + 3 << " bytes";
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        answer += client->readAll();
        return closed(client);
    }, 10000));
    answer += client->readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(100).toStdString();
    EXPECT_TRUE(answer.contains("corvanel_device_up{mac=\"0011223344AA\"} 1"));
}
