#pragma once

#include "monitor/ops/HttpGate.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QHttpServerRequest;

// The monitor's HTTP endpoint on Qt HTTP Server: read-only pages at fixed paths.
// GET and HEAD only (405 otherwise), 404 for a path without a page. It listens
// through an HttpGate, which bounds what a client can make it hold, and answers
// one request per connection. Runs on the event loop's thread, like everything else.
class HttpEndpoint final : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // beyond Content-Type and Content-Length
    };
    using Page = std::function<Response(const QHttpServerRequest &request)>;

    explicit HttpEndpoint(const HttpGate::Limits &limits = {}, QObject *parent = nullptr);

    // Serves `page` at `path` ("/metrics"); the query part of a request is not part of its path.
    void addPage(const QString &path, Page page);
    // Serves `page` at every path that begins with `prefix` ("/device/") and goes on.
    void addPagesUnder(const QString &prefix, Page page);

    // Asked before any page is looked up, for every path: nothing lets the request
    // on; a refusal answers it instead, after `delayMs` when that is above 0 (the
    // event loop goes on meanwhile; only that connection waits).
    struct Refusal {
        Response response;
        int delayMs = 0;
    };
    using Guard = std::function<std::optional<Refusal>(const QHttpServerRequest &request, const QHostAddress &peer)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    // Listens on exactly this address (port 0: any free port). False with the
    // system's reason when it cannot.
    bool open(const QHostAddress &address, quint16 port, QString *error);
    // Stops listening; connections already open finish.
    void close();
    bool isOpen() const;
    QHostAddress address() const;
    quint16 port() const;

    const HttpGate &gate() const { return *m_gate; }
    // Requests answered, by status.
    const QHash<int, quint64> &answered() const { return m_answered; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answer(const QHttpServerRequest &request, QTcpSocket *socket, const Response &response);
    void answerLater(const QHttpServerRequest &request, QTcpSocket *socket, const Refusal &refusal);

    HttpGate *m_gate; // owned by the server once bound
    QHash<QString, Page> m_pages;
    QList<QPair<QString, Page>> m_prefixPages;
    Guard m_guard;
    QHash<int, quint64> m_answered;
};
