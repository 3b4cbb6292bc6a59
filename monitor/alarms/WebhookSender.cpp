/*
 * Delivers webhook payloads from a queue of Delivery entries. send() appends an entry and calls
 * sendDue(), which posts the entries that are due. sendDue() keeps the parallel limit and sends
 * one entry at a time per order key. finished() removes an entry or schedules a retry with
 * doubling delays. schedule() arms the single-shot retry timer for the earliest entry that may go
 * next. Every queue change calls changed(), which runs save() 200 ms later and hands the whole
 * queue to the BackgroundFileWriter. restore() reads that file back into the queue.
 */
#include "monitor/alarms/WebhookSender.h"

#include "common/Clock.h"
#include "common/TextFile.h"
#include "monitor/alarms/BackgroundFileWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

bool worthRetrying(QNetworkReply::NetworkError error, int status)
{
    // 5xx, 408 and 429 are retried. Any other status, including 3xx since redirects are not
    // followed, is a refusal.
    if (status >= 500 || status == 408 || status == 429)
        return true;
    if (status > 0)
        return false; // an answer that refuses: a 4xx, or a redirect we do not follow
    // Status 0 means no HTTP answer arrived. A network error such as a refused connection or a
    // timeout is then retried.
    return error != QNetworkReply::NoError;
}

} // namespace

WebhookSender::WebhookSender(Options options, const Clock &clock, BackgroundFileWriter &writer,
                             std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(clock), m_writer(writer), m_log(std::move(log)),
      m_network(new QNetworkAccessManager(this))
{
    // Settings are read at start-up; so is the proxy: none unless the system says so.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &WebhookSender::sendDue);
    // Many notifications at once (a whole site failing) make one write, not hundreds.
    m_saveTimer.setSingleShot(true);
    // Changes within 200 ms of the first are saved together.
    m_saveTimer.setInterval(200);
    connect(&m_saveTimer, &QTimer::timeout, this, &WebhookSender::save);
}

WebhookSender::~WebhookSender()
{
    // Set before aborting, so send() and sendDue() start nothing new while the sender is taken
    // down.
    m_stopping = true;
    // Posts on their way stay undelivered in the file; the next run sends them.
    for (Delivery &d : m_queue) {
        if (d.reply) {
            // Disconnecting before abort() keeps the finished signal that abort() may emit from
            // reaching finished() during destruction.
            d.reply->disconnect(this);
            d.reply->abort();
            d.reply = nullptr;
        }
    }
    if (m_saveTimer.isActive())
        save();
}

qint64 WebhookSender::nowMs() const { return m_clock.now().toMSecsSinceEpoch(); }

WebhookSender::Delivery *WebhookSender::findDelivery(quint64 id)
{
    for (Delivery &d : m_queue)
        if (d.id == id)
            return &d;
    return nullptr;
}

void WebhookSender::restore()
{
    QByteArray bytes;
    // A missing state file or an unread one leaves the queue as it is.
    if (m_options.stateFile.isEmpty() || !TextFile::readBytes(m_options.stateFile, bytes))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_log(QStringLiteral("Alarm webhook file not readable, its notifications are lost. <%1> <%2>")
                  .arg(m_options.stateFile, error.errorString()));
        return;
    }
    const qint64 now = nowMs();
    int restored = 0;
    for (const QJsonValue &v : doc.object().value("undelivered").toArray()) {
        const QJsonObject o = v.toObject();
        if (!o.value("payload").isObject())
            continue;
        Delivery d;
        d.id = m_nextId++;
        d.order = o.value("order").toString();
        d.what = o.value("what").toString();
        d.payload = o.value("payload").toObject();
        // The body is serialized again from the payload, which is all the file keeps.
        d.body = QJsonDocument(d.payload).toJson(QJsonDocument::Compact);
        // A missing creation time counts as now, which gives that entry a full retry window.
        d.createdMs = qint64(o.value("created").toDouble(double(now)));
        d.attempts = o.value("attempts").toInt();
        d.nextMs = now; // whatever its schedule was: at least one more attempt now
        m_queue.append(std::move(d));
        ++restored;
    }
    if (restored > 0)
        m_log(QStringLiteral("Alarm webhook: %1 undelivered notifications from the last run are sent again.").arg(restored));
    schedule();
}

void WebhookSender::send(const QString &order, const QString &what, const QJsonObject &payload)
{
    if (!enabled() || m_stopping)
        return;
    if (m_queue.size() >= m_options.queueLimit) {
        // The receiver has been away long: the oldest waiting notification makes room.
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(), [](const Delivery &d) { return !d.reply; });
        if (oldest != m_queue.end()) {
            ++m_givenUp;
            m_log(QStringLiteral("Alarm webhook queue full (%1). Dropped %2.").arg(m_options.queueLimit).arg(oldest->what));
            m_queue.erase(oldest);
        }
    }
    Delivery d;
    d.id = m_nextId++;
    d.order = order;
    d.what = what;
    d.payload = payload;
    d.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    d.createdMs = nowMs();
    d.nextMs = d.createdMs;
    m_queue.append(std::move(d));
    changed();
    sendDue();
}

void WebhookSender::sendDue()
{
    if (m_stopping)
        return;
    const qint64 now = nowMs();
    QSet<QString> waiting; // devices and ports with an earlier notification undelivered
    for (Delivery &d : m_queue) {
        // post() raises m_inFlight, so this check stops once the parallel limit is reached.
        if (m_inFlight >= m_options.parallel)
            break;
        // The first entry of each order key claims it, whether it is posted, in flight or not yet
        // due, so later entries of that key wait. With queue A1 (due), B1 (later) and A2 (due),
        // only A1 is posted.
        const bool blocked = waiting.contains(d.order);
        waiting.insert(d.order);
        if (blocked || d.reply || d.nextMs > now)
            continue;
        post(d);
    }
    schedule();
}

void WebhookSender::post(Delivery &d)
{
    QNetworkRequest request(m_options.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvanel/" CORVANEL_VERSION_TEXT));
    request.setTransferTimeout(m_options.timeoutMs);
    // A redirect is an answer: the operator configures the final URL.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An attempt is counted when it is posted; a delivery saved while in flight keeps this count.
    ++d.attempts;
    ++m_inFlight;
    QNetworkReply *reply = m_network->post(request, d.body);
    d.reply = reply;
    // The lambda captures the id rather than the Delivery, because entries move or leave m_queue
    // before the reply finishes.
    const quint64 id = d.id;
    // The answer's body is not needed; reading it as it comes keeps a large one out of memory.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finished(id, reply); });
}

void WebhookSender::finished(quint64 id, QNetworkReply *reply)
{
    // deleteLater() is used because this runs inside the reply's own finished signal.
    reply->deleteLater();
    --m_inFlight;
    Delivery *d = findDelivery(id);
    // The delivery may have left the queue meanwhile. Only the in-flight count then changes.
    if (!d) {
        emit attemptEnded();
        return;
    }
    d->reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const qint64 now = nowMs();
    if (status >= 200 && status < 300) {
        ++m_delivered;
        m_log(QStringLiteral("Alarm webhook delivered. %1 (HTTP %2, attempt %3)").arg(d->what).arg(status).arg(d->attempts));
        // removeIf() invalidates d, so nothing after this in the branch uses it.
        m_queue.removeIf([id](const Delivery &x) { return x.id == id; });
    } else {
        // The reason reads like "HTTP 503 Service Unavailable". trimmed() drops the trailing blank
        // when the phrase is empty. With no HTTP answer, the network error text is used.
        const QString reason = status > 0 ? QStringLiteral("HTTP %1 %2")
                                                .arg(status)
                                                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                                .trimmed()
                                          : reply->errorString();
        if (!worthRetrying(error, status)) {
            ++m_refused;
            m_log(QStringLiteral("Alarm webhook refused, not sent again. %1 <%2>").arg(d->what, reason));
            m_queue.removeIf([id](const Delivery &x) { return x.id == id; });
        } else if (now - d->createdMs >= m_options.retryWindowMs) {
            ++m_givenUp;
            m_log(QStringLiteral("Alarm webhook gave up after %1 attempts. %2 <%3>").arg(d->attempts).arg(d->what, reason));
            m_queue.removeIf([id](const Delivery &x) { return x.id == id; });
        } else {
            qint64 delay = m_options.firstRetryMs;
            // The delay is first retry × 2^(attempts − 1), and doubling stops once it reaches the
            // longest retry. With 5 s first and attempt 3 it is 20 s.
            for (int i = 1; i < d->attempts && delay < m_options.longestRetryMs; ++i)
                delay *= 2;
            bool asked = false;
            // A Retry-After in date form does not parse as a number and is ignored. A number of
            // seconds can only lengthen the delay.
            const int retryAfter = reply->rawHeader("Retry-After").trimmed().toInt(&asked);
            if (asked && retryAfter > 0)
                delay = std::max(delay, qint64(retryAfter) * 1000);
            delay = std::min(delay, m_options.longestRetryMs);
            // The last attempt is made when the retry time is over, not after it.
            delay = std::max<qint64>(0, std::min(delay, d->createdMs + m_options.retryWindowMs - now));
            d->nextMs = now + delay;
            m_log(QStringLiteral("Alarm webhook attempt %1 failed, next in %2 s. %3 <%4>")
                      .arg(d->attempts)
                      .arg(QString::number(delay / 1000.0), d->what, reason));
        }
    }
    changed();
    emit attemptEnded();
    sendDue();
}

QDateTime WebhookSender::nextAttempt() const
{
    // Only the first undelivered notification of each device or port can go next:
    // the ones behind it wait for it, not for a time.
    std::optional<qint64> next;
    QSet<QString> seen;
    for (const Delivery &d : m_queue) {
        if (seen.contains(d.order))
            continue;
        seen.insert(d.order);
        // A head entry that is in flight contributes no time, so its order key adds nothing until
        // it finishes.
        if (!d.reply && (!next || d.nextMs < *next))
            next = d.nextMs;
    }
    return next ? QDateTime::fromMSecsSinceEpoch(*next) : QDateTime();
}

void WebhookSender::schedule()
{
    const QDateTime next = nextAttempt();
    if (!next.isValid()) {
        m_retryTimer.stop();
        return;
    }
    // The clamp keeps the wait within int. A time more than a day ahead fires after a day, and
    // sendDue() then reschedules.
    const qint64 wait = std::clamp<qint64>(next.toMSecsSinceEpoch() - nowMs(), 0, 24 * 3600 * 1000);
    m_retryTimer.start(int(wait));
}

void WebhookSender::changed()
{
    // The timer is not restarted while it runs, so a steady stream of changes is still saved every
    // 200 ms.
    if (!m_options.stateFile.isEmpty() && !m_saveTimer.isActive())
        m_saveTimer.start();
}

void WebhookSender::save()
{
    m_saveTimer.stop();
    if (m_options.stateFile.isEmpty())
        return;
    QJsonArray undelivered;
    // In-flight entries are saved too. The next time is not saved, because restore() makes every
    // entry due at once.
    for (const Delivery &d : m_queue) {
        undelivered << QJsonObject{{"order", d.order},
                                   {"what", d.what},
                                   {"created", double(d.createdMs)},
                                   {"attempts", d.attempts},
                                   {"payload", d.payload}};
    }
    m_writer.write(m_options.stateFile, QJsonDocument(QJsonObject{{"version", 1}, {"undelivered", undelivered}}));
}
