#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class BackgroundFileWriter;
class Clock;
class QNetworkAccessManager;
class QNetworkReply;

// Posts each notification's payload to the webhook, without ever blocking the
// event loop. An answer 2xx delivers it. A time-out, a network or TLS failure, a 5xx,
// 408 or 429 is tried again after 1, 2, 4 ... seconds (at most 5 minutes apart, or
// later when the receiver asks with Retry-After) for up to `retryWindowMs` after the
// notification; any other answer (a 4xx, a redirect) refuses it for good. Up to
// `parallel` posts are on their way at once, but the notifications of one device or
// port go in their order: one waits while an earlier one is still undelivered.
//
// Every undelivered notification is kept in `stateFile` (written off the event
// loop), so a restart sends what was still on its way; nothing is lost by it.
class WebhookSender : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl url;
        qint64 retryWindowMs = 60 * 60000;
        int timeoutMs = 10000;
        int parallel = 4;
        qint64 firstRetryMs = 1000;
        qint64 longestRetryMs = 5 * 60000;
        int queueLimit = 10000; // undelivered notifications kept; beyond, the oldest go
        QString stateFile;
    };

    WebhookSender(Options options, const Clock &clock, BackgroundFileWriter &writer,
                  std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~WebhookSender() override;

    bool enabled() const { return m_options.url.isValid() && !m_options.url.isEmpty(); }
    // Reads what a previous run left undelivered; sent from now on.
    void restore();
    // `order` names the device or port whose notifications keep their order;
    // `what` names it in log lines.
    void send(const QString &order, const QString &what, const QJsonObject &payload);

    // Starts every post that is due; the retry timer's handler, public for tests.
    void sendDue();
    // Writes the undelivered notifications now (coalesced otherwise).
    void save();

    int undelivered() const { return int(m_queue.size()); }
    int onTheirWay() const { return m_inFlight; }
    quint64 delivered() const { return m_delivered; }
    quint64 refused() const { return m_refused; }
    quint64 givenUp() const { return m_givenUp; }
    QDateTime nextAttempt() const;

signals:
    // A post ended, whatever its outcome.
    void attemptEnded();

private:
    struct Delivery {
        quint64 id = 0;
        QString order;
        QString what;
        QJsonObject payload;  // kept as it is for the file
        QByteArray body;      // what is posted
        qint64 createdMs = 0;
        int attempts = 0;
        qint64 nextMs = 0;
        QNetworkReply *reply = nullptr;
    };

    void post(Delivery &d);
    void finished(quint64 id, QNetworkReply *reply);
    void schedule();
    void changed();
    qint64 nowMs() const;
    Delivery *findDelivery(quint64 id);

    Options m_options;
    const Clock &m_clock;
    BackgroundFileWriter &m_writer;
    std::function<void(const QString &)> m_log;
    QNetworkAccessManager *m_network;
    QList<Delivery> m_queue; // in the order given
    quint64 m_nextId = 1;
    int m_inFlight = 0;
    quint64 m_delivered = 0;
    quint64 m_refused = 0;
    quint64 m_givenUp = 0;
    QTimer m_retryTimer;
    QTimer m_saveTimer;
    bool m_stopping = false;
};
