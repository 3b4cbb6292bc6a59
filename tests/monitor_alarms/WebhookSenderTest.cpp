/*
 * Drives WebhookSender against a local HTTP receiver that answers from a script, with a fake clock
 * so retry pauses are measured exactly and never waited out. Each test sends notifications keyed
 * by device and waits in the event loop for attemptEnded. It then moves the clock to nextAttempt
 * and calls sendDue, so a retry happens only when the test asks for it. The tests cover growing
 * pauses, refusals, a timeout, Retry-After, a TLS failure and giving up when the retry window
 * ends. They also cover per-device ordering and undelivered notifications kept in a state file
 * across a restart.
 */
#include "monitor/alarms/WebhookSender.h"

#include "common/fakes/FakeClock.h"
#include "monitor/alarms/BackgroundFileWriter.h"
#include "tests/monitor_alarms/QtPrinters.h"
#include "tests/support/HttpReceiver.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Answer = HttpReceiver::Answer;

class WebhookSenderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(receiver.listening()); }

    // Builds a sender that posts to the receiver unless another URL is given, with a one-hour
    // retry window and a 20 s timeout. keep adds a state file in the temp folder, so undelivered
    // notifications can be saved and restored. Log lines are collected, and each ended attempt is
    // counted.
    std::unique_ptr<WebhookSender> sender(QString url = {}, bool keep = false)
    {
        WebhookSender::Options o;
        o.url = QUrl(url.isEmpty() ? receiver.url() : url);
        o.retryWindowMs = 60 * 60000;
        o.timeoutMs = 20000;
        if (keep)
            o.stateFile = folder.file("Cfg/AlarmWebhook.json");
        auto s = std::make_unique<WebhookSender>(o, clock, writer, [this](const QString &line) { log << line; });
        QObject::connect(s.get(), &WebhookSender::attemptEnded, s.get(), [this] { ++attempts; });
        return s;
    }
    // Waits until `n` posts in all have ended.
    bool waitAttempts(int n) { return QTest::qWaitFor([&] { return attempts >= n; }, 20000); }
    // Moves the clock to the next attempt and starts it.
    void retry(WebhookSender &s)
    {
        // Fails if nothing is scheduled. Otherwise the fake clock is set exactly to the scheduled
        // time and sendDue starts the attempt, since time moves only when the test moves it.
        ASSERT_TRUE(s.nextAttempt().isValid());
        clock.set(s.nextAttempt());
        s.sendDue();
    }

    // Must agree with body(): QJsonObject sorts its keys, so the compact body puts n before
    // version.
    static QJsonObject payload(const char *text) { return {{"version", "4"}, {"n", text}}; }
    // What is posted for it: compact, keys in order.
    static QByteArray body(const char *text) { return QByteArray(R"({"n":")") + text + R"(","version":"4"})"; }

    HttpReceiver receiver;
    TempDir folder;
    FakeClock clock;
    BackgroundFileWriter writer;
    QStringList log;
    int attempts = 0;
};

TEST_F(WebhookSenderTest, AnswersOf503ThreeTimesThen200GiveExactlyOneDeliveryAfterGrowingPauses)
{
    receiver.script({{503}, {503}, {503}, {200}});
    auto s = sender();
    const QDateTime start = clock.now();
    s->send("0011223344AA", "device-down mac=0011223344AA", payload("a"));
    QList<qint64> pauses;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitAttempts(attempt)) << log.join('\n').toStdString();
        // The pause is read before each retry and doubles from 1 s: 1000, 2000 and 4000 ms.
        // Together they make the 1 + 2 + 4 = 7 s of fake time checked at the end.
        pauses << clock.now().msecsTo(s->nextAttempt());
        retry(*s);
    }
    ASSERT_TRUE(waitAttempts(4)) << log.join('\n').toStdString();
    EXPECT_EQ(pauses, (QList<qint64>{1000, 2000, 4000}));
    EXPECT_EQ(s->delivered(), 1u);
    EXPECT_EQ(s->undelivered(), 0);
    ASSERT_EQ(receiver.requests().size(), 4);
    EXPECT_EQ(receiver.answered(200), 1);
    for (const HttpReceiver::Request &r : receiver.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/hook");
        EXPECT_EQ(r.body, body("a")) << "the same notification each time";
        EXPECT_EQ(r.headers.value("content-type"), "application/json");
    }
    // The last line names the HTTP status and the attempt that succeeded; the first names the next
    // pause and the failure.
    EXPECT_EQ(log.last(), "Alarm webhook delivered. device-down mac=0011223344AA (HTTP 200, attempt 4)");
    EXPECT_EQ(log.first(), "Alarm webhook attempt 1 failed, next in 1 s. device-down mac=0011223344AA <HTTP 503 Status>");
    EXPECT_EQ(start.msecsTo(clock.now()), 7000);
}

TEST_F(WebhookSenderTest, ARefusalIsNotSentAgain)
{
    const struct {
        int status;
        const char *line;
    } refusals[] = {{400, "Alarm webhook refused, not sent again. port-down mac=0011223344AA port=01 <HTTP 400 Status>"},
                    {404, "Alarm webhook refused, not sent again. port-down mac=0011223344AA port=01 <HTTP 404 Status>"},
                    {301, "Alarm webhook refused, not sent again. port-down mac=0011223344AA port=01 <HTTP 301 Status>"}};
    auto s = sender();
    int n = 0;
    // Each status is scripted for one request, with the same sender reused. 400, 404 and 301 are
    // each logged as refused, leave nothing undelivered and schedule no further attempt.
    for (const auto &r : refusals) {
        receiver.script({{r.status}});
        s->send("0011223344AA/1", "port-down mac=0011223344AA port=01", payload("b"));
        ASSERT_TRUE(waitAttempts(++n));
        EXPECT_EQ(log.last(), r.line);
        EXPECT_EQ(s->undelivered(), 0);
        EXPECT_FALSE(s->nextAttempt().isValid());
    }
    // Three refusals and three requests, so none was sent twice.
    EXPECT_EQ(s->refused(), 3u);
    EXPECT_EQ(receiver.requests().size(), 3);
}

TEST_F(WebhookSenderTest, ATimeoutIsRetriedAndATooManyRequestsWaitsAsAsked)
{
    WebhookSender::Options o;
    o.url = QUrl(receiver.url());
    o.timeoutMs = 300;
    WebhookSender s(o, clock, writer, [this](const QString &line) { log << line; });
    QObject::connect(&s, &WebhookSender::attemptEnded, &s, [this] { ++attempts; });
    // The first scripted answer is expected to outlast the 300 ms timeout, so attempt 1 fails. The
    // second is a 429 with a 30 s Retry-After, and the third succeeds.
    receiver.script({{200, {}, 0, true}, {429, "Retry-After: 30\r\n"}, {200}});
    s.send("m", "device-down mac=m", payload("c"));
    ASSERT_TRUE(waitAttempts(1));
    EXPECT_EQ(s.undelivered(), 1);
    EXPECT_TRUE(log.last().startsWith("Alarm webhook attempt 1 failed, next in 1 s. device-down mac=m <")) << log.last().toStdString();
    retry(s);
    ASSERT_TRUE(waitAttempts(2));
    EXPECT_EQ(clock.now().msecsTo(s.nextAttempt()), 30000) << "Retry-After outweighs the 2 s";
    retry(s);
    ASSERT_TRUE(waitAttempts(3));
    EXPECT_EQ(s.delivered(), 1u);
}

TEST_F(WebhookSenderTest, ATlsFailureIsAFailureNotADelivery)
{
    // An https URL at a receiver that speaks plain HTTP: the handshake fails.
    auto s = sender(QStringLiteral("https://127.0.0.1:%1/hook").arg(receiver.port()));
    // A failed handshake counts like any other failure: the notification is kept, and the log line
    // gives an SSL reason.
    s->send("m", "device-down mac=m", payload("d"));
    ASSERT_TRUE(waitAttempts(1));
    EXPECT_EQ(s->delivered(), 0u);
    EXPECT_EQ(s->undelivered(), 1) << "kept and tried again";
    EXPECT_TRUE(log.last().startsWith("Alarm webhook attempt 1 failed")) << log.last().toStdString();
    EXPECT_TRUE(log.last().contains("SSL", Qt::CaseInsensitive)) << log.last().toStdString();
    EXPECT_EQ(receiver.answered(200), 0);
}

TEST_F(WebhookSenderTest, GivesUpWhenTheRetryTimeIsOver)
{
    // Every answer is 503. With a 10 s window, the pauses of 1, 2 and 4 s put attempts at 0, 1, 3
    // and 7 s, and the fifth comes when the window is over, where the sender gives up.
    receiver.setDefault({503});
    WebhookSender::Options o;
    o.url = QUrl(receiver.url());
    o.retryWindowMs = 10000;
    WebhookSender s(o, clock, writer, [this](const QString &line) { log << line; });
    QObject::connect(&s, &WebhookSender::attemptEnded, &s, [this] { ++attempts; });
    s.send("m", "device-down mac=m", payload("e"));
    int n = 1;
    // The bound of 20 stops a sender that never gives up from looping forever.
    while (s.undelivered() > 0 && n < 20) {
        ASSERT_TRUE(waitAttempts(n));
        if (s.undelivered() > 0)
            retry(s);
        ++n;
    }
    EXPECT_EQ(s.givenUp(), 1u);
    EXPECT_EQ(log.last(), "Alarm webhook gave up after 5 attempts. device-down mac=m <HTTP 503 Status>")
        << "tried at 0, 1, 3 and 7 s, then once more when the 10 s are over";
    // The fake clock must stand at 10:00:10, the time of the last attempt.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2007, 5, 9), QTime(10, 0, 10)));
}

TEST_F(WebhookSenderTest, OneDevicesNotificationsKeepTheirOrderWhileOthersPass)
{
    // Only the first request is scripted to fail.
    receiver.script({{503}});
    auto s = sender();
    s->send("A", "device-down mac=A", payload("A down"));
    s->send("A", "device-up mac=A", payload("A up"));
    s->send("B", "device-down mac=B", payload("B down"));
    // Two attempts end: A's failure and B's notification. A's recovery waits behind A's failure,
    // because notifications with the same key go out in order.
    ASSERT_TRUE(waitAttempts(2));
    ASSERT_EQ(receiver.requests().size(), 2);
    EXPECT_EQ(receiver.requests()[0].body, body("A down"));
    EXPECT_EQ(receiver.requests()[1].body, body("B down")) << "A's recovery waits for A's failure";
    EXPECT_EQ(clock.now().msecsTo(s->nextAttempt()), 1000) << "the next attempt is A's failure's, not its waiting recovery's";
    retry(*s);
    ASSERT_TRUE(waitAttempts(4)) << log.join('\n').toStdString() << " requests " << receiver.requests().size();
    ASSERT_EQ(receiver.requests().size(), 4);
    EXPECT_EQ(receiver.requests()[2].body, body("A down"));
    EXPECT_EQ(receiver.requests()[3].body, body("A up"));
    // Three deliveries: B's, then A's failure on the retry and A's recovery right after it.
    EXPECT_EQ(s->delivered(), 3u);
}

TEST_F(WebhookSenderTest, WhatIsUndeliveredAtARestartIsSentAfterIt)
{
    // Every attempt fails in this first run, so the notification stays undelivered.
    receiver.setDefault({503});
    {
        auto before = sender({}, true);
        before->send("A", "device-down mac=A", payload("kept"));
        ASSERT_TRUE(waitAttempts(1));
        // save hands the state to the background writer; flush is called before the file is read,
        // so that the write has finished.
        before->save();
        writer.flush();
    } // the monitor stops
    const QJsonObject file = QJsonDocument::fromJson(folder.read("Cfg/AlarmWebhook.json")).object();
    ASSERT_EQ(file.value("undelivered").toArray().size(), 1);

    receiver.setDefault({200});
    attempts = 0;
    auto after = sender({}, true);
    // restore reads the state file and logs the count. The kept notification is then posted
    // without a retry being forced.
    after->restore();
    EXPECT_EQ(log.last(), "Alarm webhook: 1 undelivered notifications from the last run are sent again.");
    ASSERT_TRUE(waitAttempts(1));
    EXPECT_EQ(after->delivered(), 1u);
    EXPECT_EQ(receiver.requests().last().body, body("kept"));
    EXPECT_EQ(receiver.answered(200), 1);
    // Once it is delivered, a new save leaves an empty undelivered list, so a further restart has
    // nothing to send again.
    after->save();
    writer.flush();
    EXPECT_TRUE(QJsonDocument::fromJson(folder.read("Cfg/AlarmWebhook.json")).object().value("undelivered").toArray().isEmpty());
}

} // namespace
