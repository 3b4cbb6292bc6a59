/*
 * Tests HTTP Basic login: the [Http] settings that turn it on, the BasicAuth check of
 * Authorization headers with its per-address failure count and growing delays, and a running HTTP
 * service whose refusals to a guessing address are held back while other clients are served.
 * Pending and send open raw sockets from a chosen loopback address, so that several requests can
 * be outstanding at once and polled from the test's event loop. The BasicAuth unit tests inject a
 * clock so delays follow a hand-driven time. HttpLoginTest builds the service with a policy of one
 * free failure and a four-second first wait before starting it.
 */
#include "tests/monitor_ops/OpsFixture.h"

#include "monitor/ops/BasicAuth.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

namespace {

// The "right" case below passes with this password, so the credentials are split at the first
// colon only.
const QByteArray Password = "s3cret:pass"; // a colon belongs to the password
// The settings hold a SHA-256 digest in hex, never the password; toHex gives lower-case digits,
// which the upper-case case is checked against.
QByteArray passwordHex() { return QCryptographicHash::hash(Password, QCryptographicHash::Sha256).toHex(); }
QByteArray basic(const QByteArray &credentials) { return "Basic " + credentials.toBase64(); }
// A whole header line ending in CRLF, ready to append to the request that get() builds.
QByteArray authorization(const QByteArray &credentials) { return "Authorization: " + basic(credentials) + "\r\n"; }

// A request from a loopback address of the test's choosing, answered on the test's event loop.
struct Pending {
    // Held by pointer so a Pending can be returned and kept in a vector while its connection stays
    // open.
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray raw;
    QElapsedTimer sent;
    // Each call drains what has arrived into raw, so it must be polled until it returns true; the
    // reply is complete only when the server has closed the connection.
    bool done()
    {
        raw += socket->readAll();
        return socket->state() == QAbstractSocket::UnconnectedState;
    }
};
// Binding to `from` with port 0 makes the server see that loopback address as the peer. Only the
// connection is waited for; the reply is collected later through done(). If no connection is made
// within five seconds, the request is never written and the timer never starts.
std::unique_ptr<Pending> send(const QHostAddress &from, quint16 port, const QByteArray &request)
{
    auto p = std::make_unique<Pending>();
    p->socket->bind(from, 0);
    p->socket->connectToHost(QHostAddress::LocalHost, port);
    if (!p->socket->waitForConnected(5000))
        return p;
    p->socket->write(request);
    // Started once the request is queued, so elapsed() measures how long the answer was held back.
    p->sent.start();
    return p;
}

} // namespace

TEST(BasicAuthSettings, UserAndPasswordDigestFromTheHttpSection)
{
    struct Case {
        const char *name;
        QByteArray ini;
        bool login;
        QString problem;
    };
    const QByteArray hex = passwordHex();
    // Login is asked for only when both values are present and the digest is 64 hex digits; an
    // empty user counts as missing. Upper-case digits pass, and the stored digest re-encodes to
    // the lower-case hex.
    const Case cases[] = {
        {"none: no login", "[Http]\r\nport=9418\r\n", false, ""},
        {"both", "[Http]\r\nuser=alice\r\npassword_sha256=" + hex + "\r\n", true, ""},
        {"upper-case digits", "[Http]\r\nuser=alice\r\npassword_sha256=" + hex.toUpper() + "\r\n", true, ""},
        {"a user without a password", "[Http]\r\nuser=alice\r\n", false, "Access <user and password_sha256 are both needed>"},
        {"a password without a user", "[Http]\r\nuser=\r\npassword_sha256=" + hex + "\r\n", false,
         "Access <user and password_sha256 are both needed>"},
        {"the password itself, not its digest", "[Http]\r\nuser=alice\r\npassword_sha256=s3cret\r\n", false,
         "Access <password_sha256 is not 64 hexadecimal digits>"},
        {"a digest one digit short", "[Http]\r\nuser=alice\r\npassword_sha256=" + hex.left(63) + "\r\n", false,
         "Access <password_sha256 is not 64 hexadecimal digits>"},
        {"a digest with a letter that is no digit", "[Http]\r\nuser=alice\r\npassword_sha256=" + hex.left(63) + "g\r\n", false,
         "Access <password_sha256 is not 64 hexadecimal digits>"},
    };
    for (const Case &c : cases) {
        // A fresh directory for each case, so no configuration carries over.
        TempDir dir;
        dir.write("Config.ini", c.ini);
        const HttpSettings s = HttpSettings::fromConfig(dir.file("Config.ini"));
        EXPECT_EQ(s.asksForLogin(), c.login) << c.name;
        EXPECT_EQ(s.problem, c.problem) << c.name;
        if (c.login) {
            EXPECT_EQ(s.user, "alice") << c.name;
            EXPECT_EQ(s.passwordSha256.toHex(), hex) << c.name;
        }
    }
}

TEST(BasicAuth, ComparesInFullAndWaitsLongerAfterEachFailure)
{
    // Differences at the end, at the start and in length must each be caught.
    EXPECT_TRUE(BasicAuth::sameBytes("abc", "abc"));
    EXPECT_FALSE(BasicAuth::sameBytes("abc", "abd"));
    EXPECT_FALSE(BasicAuth::sameBytes("abc", "xbc"));
    EXPECT_FALSE(BasicAuth::sameBytes("abc", "abcd"));
    const BasicAuth auth("alice", QByteArray::fromHex(passwordHex()), {});
    // With the default policy the first three failures wait nothing, then the wait doubles from
    // 1000 ms and stops at 8000: failure 6 waits 1000·2² = 4000.
    const int expected[] = {0, 0, 0, 1000, 2000, 4000, 8000, 8000, 8000};
    for (int failures = 1; failures <= 9; ++failures)
        EXPECT_EQ(auth.delayAfter(failures), expected[failures - 1]) << failures;
}

TEST(BasicAuth, CredentialsTableAndTheAddressesItRemembers)
{
    QStringList log;
    BasicAuth::Policy policy;
    policy.maxAddresses = 4;
    // The clock always returns 0. Each case fails at most once from its address, within the free
    // failures, so no refusal carries a delay.
    BasicAuth auth("alice", QByteArray::fromHex(passwordHex()), [&](const QString &l) { log << l; }, policy, [] { return 0; });
    struct Case {
        const char *name;
        QByteArray header;
        int status; // 0: let through
        bool logged;
    };
    // Expected tallies: allowed 2 (the two right cases), missing 3 (no header, another scheme,
    // empty credentials) and wrong 6, the logged ones. A missing login is not logged.
    const Case cases[] = {
        {"right", basic("alice:" + Password), 0, false},
        {"scheme in any case", "bAsIc " + ("alice:" + Password).toBase64(), 0, false},
        {"none", "", 401, false},
        {"another scheme", "Bearer abc", 401, false},
        {"wrong password", basic("alice:guess"), 401, true},
        {"wrong user", basic("bob:" + Password), 401, true},
        {"user in another case", basic("Alice:" + Password), 401, true},
        {"password with a trailing space", basic("alice:" + Password + " "), 401, true},
        {"no colon", basic("alice"), 401, true},
        {"not base64", "Basic !!!!", 401, true},
        {"empty credentials", "Basic ", 401, false},
    };
    int address = 0;
    for (const Case &c : cases) {
        log.clear();
        // Each from an address of its own, so no case waits for another's failures.
        const QHostAddress peer(QStringLiteral("127.0.1.%1").arg(++address));
        const std::optional<HttpEndpoint::Refusal> refusal = auth.check(c.header, peer);
        EXPECT_EQ(refusal ? refusal->response.status : 0, c.status) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->delayMs, 0) << c.name;
            // Every 401 carries the challenge as its first header.
            EXPECT_EQ(refusal->response.headers.value(0).second, "Basic realm=\"Corvanel\", charset=\"UTF-8\"") << c.name;
        }
        EXPECT_EQ(log.size(), c.logged ? 1 : 0) << c.name;
    }
    EXPECT_EQ(auth.statistics().allowed, 2u);
    EXPECT_EQ(auth.statistics().missing, 3u);
    EXPECT_EQ(auth.statistics().wrong, 6u);
    EXPECT_LE(auth.rememberedAddresses(), 4) << "a flood of addresses is not remembered without bound";

    log.clear();
    // The IPv4-mapped peer is logged in IPv4 form. The user is taken up to the first colon, and
    // its raw CR and LF reach the log callback unchanged.
    auth.check(basic(QByteArray("mallory\r\n[forged]:x")), QHostAddress("::ffff:127.0.0.9"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], "HTTP authentication failed. Address<127.0.0.9> User<mallory\r\n[forged]> Failures<1>")
        << "the system log writes the line breaks as escapes";
}

TEST(BasicAuth, RepeatedFailuresOfAnAddressWaitAndAQuietAddressStartsOver)
{
    qint64 now = 0;
    // Time moves only when the test advances `now`.
    BasicAuth auth("alice", QByteArray::fromHex(passwordHex()), {}, {}, [&now] { return now; });
    const QHostAddress attacker("127.0.0.7");
    const QHostAddress other("127.0.0.8");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 0);
    // The fourth failure is the first one held back.
    EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 1000);
    // While that answer waits, the address gets 429 at once, even with the right password.
    const std::optional<HttpEndpoint::Refusal> busy = auth.check(basic("alice:" + Password), attacker);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->response.status, 429);
    EXPECT_EQ(busy->delayMs, 0);
    EXPECT_EQ(busy->response.headers.value(0), qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    EXPECT_FALSE(auth.check(basic("alice:" + Password), other)) << "other addresses are not held up";
    now += 1000;
    // Once the wait has passed, the fifth failure waits 2000.
    EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 2000);
    now += 2000;
    // A success clears the count, so the next failure is a first one again.
    EXPECT_FALSE(auth.check(basic("alice:" + Password), attacker)) << "the right password starts it over";
    EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 0);

    // Failures two to five, each 8000 ms apart, longer than any of their waits (0, 0, 1000, 2000),
    // so none meets a 429; the sixth then waits 4000.
    for (int i = 0; i < 4; ++i) {
        now += 8000;
        auth.check(basic("alice:guess"), attacker);
    }
    now += 8000;
    EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 4000);
    // Just over ten minutes of quiet drops the address's record.
    now += 10 * 60 * 1000 + 1;
    EXPECT_EQ(auth.check(basic("alice:guess"), attacker)->delayMs, 0) << "ten quiet minutes forget the failures";
}

// The endpoint with a login: every path asks for it, and an address that keeps
// guessing waits for its answers while everyone else is served at once.
class HttpLoginTest : public OpsTest {
protected:
    // With freeFailures 1, the second failure of an address waits this long.
    static constexpr int GuessWaitMs = 4000;

    QByteArray configText() const override
    {
        return OpsTest::configText() + "[Http]\r\nuser=alice\r\npassword_sha256=" + passwordHex() + "\r\n";
    }
    void SetUp() override
    {
        // Goes to EngineTest::SetUp and builds the service here, so the policy is set before
        // start; limits() is virtual so a subclass can shrink the gate.
        EngineTest::SetUp();
        service = std::make_unique<HttpService>(*engine, limits());
        BasicAuth::Policy policy;
        policy.freeFailures = 1;
        // Long enough that what a test does meanwhile is over before the wait is, on
        // a machine as busy as it may be.
        policy.firstDelayMs = GuessWaitMs;
        service->setAccessPolicy(policy);
        HttpSettings settings = HttpSettings::fromConfig(MonitorPaths::fromRoot(root.path()).settingsFile);
        ASSERT_TRUE(settings.asksForLogin());
        // Port 0 lets the system choose; tests read it back from endpoint().port().
        settings.port = 0;
        ASSERT_TRUE(service->start(settings));
    }
};

TEST_F(HttpLoginTest, EveryPathAsksForTheLogin)
{
    startAndReport("0011223344AA", "Boiler-3");
    EXPECT_TRUE(systemLog().contains("HTTP Server asks for a login. User<alice>"));
    const QByteArray right = authorization("alice:" + Password);
    for (const QByteArray path : {"/", "/metrics", "/api/v1/fleet", "/device/0011223344AA", "/api/v1/devices/0011223344AA",
                                  "/static/status.js", "/no/such/page"}) {
        const HttpReply refused = http(get(path));
        // Without a login, an unknown path is refused like the others instead of answered with
        // 404.
        EXPECT_EQ(refused.status, 401) << path.toStdString() << ": an unknown path is not told apart either";
        EXPECT_EQ(refused.header("WWW-Authenticate"), "Basic realm=\"Corvanel\", charset=\"UTF-8\"");
        const HttpReply allowed = http(get(path, right));
        EXPECT_EQ(allowed.status, path == "/no/such/page" ? 404 : 200) << path.toStdString();
        // Header names in any case.
        EXPECT_EQ(http(get(path, "authorization: " + basic("alice:" + Password) + "\r\n")).status, allowed.status);
    }
    // Requests without credentials count as missing and are not logged.
    EXPECT_FALSE(systemLog().contains("HTTP authentication failed")) << "a browser's first request is no failure";
    EXPECT_EQ(http(get("/metrics", authorization("alice:wrong"))).status, 401);
    EXPECT_TRUE(systemLog().contains("HTTP authentication failed. Address<127.0.0.1> User<alice> Failures<1>"));
}

TEST_F(HttpLoginTest, AGuessingAddressWaitsWithoutHoldingUpAnyoneElse)
{
    const quint16 port = service->endpoint().port();
    // The first failure is answered at once, the second waits.
    EXPECT_EQ(http(get("/metrics", authorization("alice:guess1"))).status, 401);
    auto guessing = send(QHostAddress("127.0.0.1"), port, get("/metrics", authorization("alice:guess2")));
    // Waits until the second guess is counted, so its answer is being held back before the next
    // requests go out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->access()->statistics().wrong >= 2; }, 10000));
    // Meanwhile: the same address is told to come back later, at once ...
    auto again = send(QHostAddress("127.0.0.1"), port, get("/metrics", authorization("alice:" + Password)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->done(); }, 10000));
    EXPECT_EQ(parseReply(again->raw).status, 429);
    const int retryAfter = parseReply(again->raw).header("Retry-After").toInt();
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, GuessWaitMs / 1000);
    // ... another address is served, and datagrams are handled.
    auto operatorRequest = send(QHostAddress("127.0.0.2"), port, get("/api/v1/fleet", authorization("alice:" + Password)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return operatorRequest->done(); }, 10000));
    EXPECT_EQ(parseReply(operatorRequest->raw).status, 200);
    // Datagrams are still handled, so the held answer does not block the event loop.
    startAndReport("0011223344AA", "Boiler-3");
    EXPECT_TRUE(engine->deviceState("0011223344AA").up);
    EXPECT_FALSE(guessing->done()) << "the guess is still waiting for its answer";

    ASSERT_TRUE(QTest::qWaitFor([&] { return guessing->done(); }, GuessWaitMs + 20000));
    // 100 ms of slack for timer granularity.
    EXPECT_GE(guessing->sent.elapsed(), GuessWaitMs - 100);
    const HttpReply late = parseReply(guessing->raw);
    EXPECT_EQ(late.status, 401);
    // The delayed 401 is a whole response with its usual headers.
    EXPECT_EQ(late.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(late.header("Content-Length"), QByteArray::number(late.body.size()));
    EXPECT_TRUE(systemLog().contains("Failures<2>"));
}

TEST_F(HttpLoginTest, AClientThatLeavesWhileItsAnswerWaitsCostsNothing)
{
    const quint16 port = service->endpoint().port();
    EXPECT_EQ(http(get("/", authorization("alice:guess1"))).status, 401);
    {
        auto gone = send(QHostAddress("127.0.0.1"), port, get("/", authorization("alice:guess2")));
        // The second guess has been handed on by the gate, so the abort happens while its answer
        // waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().statistics().handedOver >= 2; }, 5000));
        gone->socket->abort();
    }
    // After the wait the address is served again; the endpoint is none the worse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->endpoint().gate().openConnections() == 0; }, 10000));
    // Retried until the address's wait is over; before that it gets 429.
    ASSERT_TRUE(QTest::qWaitFor([&] { return http(get("/", authorization("alice:" + Password))).status == 200; },
                                GuessWaitMs + 20000));
}

TEST_F(HttpLoginTest, AnAddressGivenOnTheCommandLineKeepsTheLoginOfTheFile)
{
    QString error;
    std::optional<HttpSettings> listen = HttpSettings::fromListenText("127.0.0.1:0", &error);
    ASSERT_TRUE(listen);
    HttpService other(*engine);
    // The listen text carries no login, yet the service still answers 401, so the login comes from
    // the configuration file.
    ASSERT_TRUE(other.start(listen));
    EXPECT_EQ(exchange(QHostAddress::LocalHost, other.endpoint().port(), get("/metrics")).status, 401);

    // A login set up by half keeps the endpoint closed rather than open to all.
    root.write("Cfg/Config.ini", "[Http]\r\nuser=alice\r\n");
    HttpService half(*engine);
    EXPECT_FALSE(half.start(listen));
    EXPECT_TRUE(systemLog().contains("HTTP Server open failed. Access <user and password_sha256 are both needed>"));
}

// Two places only: guesses waiting for their answers must not keep everyone else out.
class HttpLoginFewPlacesTest : public HttpLoginTest {
protected:
    HttpGate::Limits limits() const override
    {
        HttpGate::Limits l;
        // Only two connections at once.
        l.maxConnections = 2;
        return l;
    }
};

TEST_F(HttpLoginFewPlacesTest, GuessesWaitingForTheirAnswersGiveTheirPlacesToANewClient)
{
    const quint16 port = service->endpoint().port();
    std::vector<std::unique_ptr<Pending>> waiting;
    // Each guesser spends its free failure, then sends a second guess whose answer waits.
    for (const char *guesser : {"127.0.0.3", "127.0.0.4"}) {
        auto first = send(QHostAddress(guesser), port, get("/metrics", authorization("alice:guess1")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->done(); }, 10000));
        EXPECT_EQ(parseReply(first->raw).status, 401);
        waiting.push_back(send(QHostAddress(guesser), port, get("/metrics", authorization("alice:guess2"))));
    }
    // Both places now hold a guess whose answer waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->access()->statistics().wrong >= 4; }, 10000));
    EXPECT_EQ(service->endpoint().gate().openConnections(), 2);

    // A fifth address: the gate evicts a waiting guess rather than refusing with busy.
    auto operatorRequest = send(QHostAddress("127.0.0.5"), port, get("/api/v1/fleet", authorization("alice:" + Password)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return operatorRequest->done(); }, 10000));
    EXPECT_EQ(parseReply(operatorRequest->raw).status, 200) << operatorRequest->raw.toStdString();
    EXPECT_GE(service->endpoint().gate().statistics().evicted, 1u);
    EXPECT_EQ(service->endpoint().gate().statistics().refusedBusy, 0u);
    // The guess that gave its place got no answer; the other still gets its 401.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting[0]->done() && waiting[1]->done(); }, GuessWaitMs + 20000));
    // The evicted connection is closed without a byte of reply.
    EXPECT_TRUE(waiting[0]->raw.isEmpty()) << "the oldest waiting guess made room";
    EXPECT_EQ(parseReply(waiting[1]->raw).status, 401);
}
