/*
 * Exercises HttpEndpoint alone, with two pages added through addPage: "/" returns fixed HTML, and
 * "/echo" returns the request's Accept value plus an extra header of its own. Each test sends raw
 * bytes through exchange. It checks that the server answers one request per connection and closes
 * it, that HEAD mirrors GET without a body, that paths match exactly, that only GET and HEAD are
 * allowed, and that the endpoint binds to the given address alone.
 */
#include "monitor/ops/HttpEndpoint.h"
#include "tests/monitor_ops/HttpClient.h"

#include <QHttpServerRequest>

#include <gtest/gtest.h>

// The endpoint on its own: methods, paths, HEAD, headers.
class HttpEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        endpoint.addPage("/", [](const QHttpServerRequest &) {
            // The Response fields are status, content type, body and extra headers.
            return HttpEndpoint::Response{200, "text/html; charset=utf-8", "<p>home</p>\n", {}};
        });
        endpoint.addPage("/echo", [](const QHttpServerRequest &request) {
            return HttpEndpoint::Response{200, "text/plain", "accept=" + request.value("Accept") + "\n", {{"X-Page", "echo"}}};
        });
        QString error;
        // Port 0 lets the system choose a free port, read back through port().
        ASSERT_TRUE(endpoint.open(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }
    HttpReply send(const QByteArray &request) { return exchange(QHostAddress::LocalHost, endpoint.port(), request); }

    HttpEndpoint endpoint;
};

TEST_F(HttpEndpointTest, GetAnswersThePageAndClosesTheConnection)
{
    const HttpReply reply = send(get("/"));
    ASSERT_TRUE(reply.connected);
    EXPECT_TRUE(reply.closedByServer);
    EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
    EXPECT_EQ(reply.body, "<p>home</p>\n");
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
    // 12 is the byte length of "<p>home</p>\n".
    EXPECT_EQ(reply.header("Content-Length"), "12");
    EXPECT_EQ(reply.header("Connection"), "close");
    // The page gave no headers, so Connection: close and nosniff come from the endpoint itself.
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
}

TEST_F(HttpEndpointTest, HeadAnswersTheHeadersOfGetWithoutTheBody)
{
    const HttpReply reply = send(get("/", {}, "HEAD"));
    EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
    // Content-Length still reports the 12 bytes a GET would send.
    EXPECT_EQ(reply.header("Content-Length"), "12");
    EXPECT_TRUE(reply.body.isEmpty()) << reply.raw.toStdString();
}

TEST_F(HttpEndpointTest, PagesSeeTheRequestHeadersAndAddTheirOwn)
{
    // The three spellings of the header name must all reach the page, and the query string must
    // not stop /echo from matching.
    for (const QByteArray name : {"Accept", "accept", "ACCEPT"}) {
        const HttpReply reply = send(get("/echo?x=1", name + ": application/openmetrics-text\r\n"));
        EXPECT_EQ(reply.status, 200) << name.toStdString();
        EXPECT_EQ(reply.body, "accept=application/openmetrics-text\n") << name.toStdString();
        EXPECT_EQ(reply.header("X-Page"), "echo");
    }
}

TEST_F(HttpEndpointTest, MethodsAndPathsThatAreNotServed)
{
    struct Case {
        const char *name;
        QByteArray request;
        int status;
    };
    // Dot segments, encoded bytes, a trailing slash and a double slash all miss, since paths match
    // exactly. Any method but GET or HEAD is answered 405 even with a body, and the method name is
    // case-sensitive. A GET with a body, given by length or chunked, gets 400, as do non-HTTP
    // input, the HTTP/2 preface and an absolute target. Bare-LF heads and HTTP/1.0 without a Host
    // header are accepted.
    const Case cases[] = {
        {"unknown path", get("/nothing"), 404},
        {"a page's path with a trailing slash", get("/echo/"), 404},
        {"a path climbing up", get("/../../etc/passwd"), 404},
        {"an encoded NUL", get("/%00"), 404},
        {"a double slash", get("//echo"), 404},
        {"POST", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"PUT", get("/", {}, "PUT"), 405},
        {"DELETE", get("/", {}, "DELETE"), 405},
        {"OPTIONS", get("/", {}, "OPTIONS"), 405},
        {"TRACE", get("/", {}, "TRACE"), 405},
        {"an invented method", get("/", {}, "BREW"), 405},
        {"a lower-case get", get("/", {}, "get"), 405},
        {"POST with a body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
        {"GET with a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"GET with a chunked body", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"not HTTP", "hello there\r\n\r\n", 400},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
        {"an absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a bare LF head", "GET / HTTP/1.1\nHost: x\n\n", 200},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 200},
    };
    for (const Case &c : cases) {
        const HttpReply reply = send(c.request);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.toStdString();
        EXPECT_TRUE(reply.closedByServer) << c.name;
        // Every 405 must list the methods that are served.
        if (c.status == 405) {
            EXPECT_EQ(reply.header("Allow"), "GET, HEAD") << c.name;
        }
    }
}

TEST_F(HttpEndpointTest, ListensOnExactlyTheAddressItIsGiven)
{
    HttpEndpoint other;
    QString error;
    ASSERT_TRUE(other.open(QHostAddress("127.0.0.1"), 0, &error));
    EXPECT_EQ(other.address(), QHostAddress("127.0.0.1"));
    // The same port on another loopback address is not served.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress("127.0.0.2"), other.port());
    // The wait ends once the attempt has left lookup and connecting, whatever its result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.state() != QAbstractSocket::ConnectingState && probe.state() != QAbstractSocket::HostLookupState; }, 5000));
    EXPECT_NE(probe.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);

    // Opening on a port another endpoint holds fails, fills error and leaves this endpoint closed.
    HttpEndpoint taken;
    EXPECT_FALSE(taken.open(QHostAddress("127.0.0.1"), other.port(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(taken.isOpen());
}
