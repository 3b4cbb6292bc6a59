/*
 * Routes each request the gate hands over, in a fixed order. A method other than GET or HEAD gets
 * 405. Then the guard may refuse it. Then an exact path page answers, then the first prefix page
 * whose prefix the path extends; otherwise the server calls missingHandler for a 404. Every answer
 * carries the same fixed headers and is counted by status in m_answered. A refusal with a delay is
 * written as raw bytes from a timer instead of through a responder. Its socket is marked with
 * HttpGate::refuseLater so the gate keeps it open after handleRequest returns.
 */
#include "monitor/ops/HttpEndpoint.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Builds a text answer with no extra headers; the newline goes into the body, so Content-Length
// counts it: "404 Not Found" gives 14 bytes.
HttpEndpoint::Response plain(int status, const QByteArray &text)
{
    return {status, QByteArrayLiteral("text/plain; charset=utf-8"), text + '\n', {}};
}

// Reason phrase for the raw status line of a delayed answer; a status not listed here, such as 405
// or 503, goes out as "Error".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    default:
        return "Error";
    }
}

// An answer as the bytes on the wire, with the headers every answer has.
QByteArray rawAnswer(const HttpEndpoint::Response &response, bool head)
{
    // Carries the same fixed headers that answer() writes, so a delayed refusal looks like an
    // immediate one; for HEAD, Content-Length still gives the body's size while the body is left
    // off.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nContent-Type: " + response.contentType + "\r\nContent-Length: " + QByteArray::number(response.body.size())
        + "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!head)
        out += response.body;
    return out;
}

} // namespace

HttpEndpoint::HttpEndpoint(const HttpGate::Limits &limits, QObject *parent)
    : QAbstractHttpServer(parent), m_gate(new HttpGate(limits, this))
{
}

void HttpEndpoint::addPage(const QString &path, Page page) { m_pages.insert(path, std::move(page)); }

void HttpEndpoint::addPagesUnder(const QString &prefix, Page page) { m_prefixPages.append({prefix, std::move(page)}); }

bool HttpEndpoint::open(const QHostAddress &address, quint16 port, QString *error)
{
    // Closing first lets open be called again with another address or port.
    if (m_gate->isListening())
        m_gate->close();
    if (!m_gate->listen(address, port)) {
        if (error)
            *error = m_gate->errorString();
        return false;
    }
    // Binding makes the gate's pending connections reach handleRequest.
    bind(m_gate);
    return true;
}

void HttpEndpoint::close() { m_gate->close(); }

bool HttpEndpoint::isOpen() const { return m_gate->isListening(); }

QHostAddress HttpEndpoint::address() const { return m_gate->serverAddress(); }

quint16 HttpEndpoint::port() const { return m_gate->serverPort(); }

bool HttpEndpoint::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    using Method = QHttpServerRequest::Method;
    // Answers with the same 405 and Allow header that the gate writes itself.
    if (request.method() != Method::Get && request.method() != Method::Head) {
        Response refused = plain(405, "405 Method Not Allowed");
        refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        answer(request, socket, refused);
        return true;
    }
    if (m_guard) {
        // The guard also sees the peer address, so its decision can differ per client; an empty
        // optional lets the request go on to the pages.
        if (const std::optional<Refusal> refusal = m_guard(request, socket->peerAddress())) {
            if (refusal->delayMs > 0)
                answerLater(request, socket, *refusal);
            else
                answer(request, socket, refusal->response);
            return true;
        }
    }
    const QString path = request.url().path();
    // Exact paths are tried before prefixes. A prefix needs at least one more character: with
    // "/device/" added through addPagesUnder only, "/device/x" matches, while "/device/" (8
    // characters against 8) falls through to 404.
    const auto page = m_pages.constFind(path);
    if (page != m_pages.constEnd()) {
        answer(request, socket, (*page)(request));
        return true;
    }
    // Prefixes are tried in the order they were added; the first match answers.
    for (const auto &[prefix, pageUnder] : std::as_const(m_prefixPages))
        if (path.size() > prefix.size() && path.startsWith(prefix)) {
            answer(request, socket, pageUnder(request));
            return true;
        }
    return false; // missingHandler answers
}

void HttpEndpoint::answerLater(const QHttpServerRequest &request, QTcpSocket *socket, const Refusal &refusal)
{
    // Counted when scheduled rather than when written, so it counts even if the client leaves
    // during the wait.
    ++m_answered[refusal.response.status];
    // The mark keeps the connection open when handOver returns, and lets the gate evict it as it
    // would a refused one.
    HttpGate::refuseLater(socket);
    // Written as it stands: a responder would outlive the request it refers to.
    const QByteArray answer = rawAnswer(refusal.response, request.method() == QHttpServerRequest::Method::Head);
    // The socket may be deleted during the wait; the QPointer and the socket as the timer's
    // context make that a no-op.
    const QPointer<QTcpSocket> guard(socket);
    // Never early (a coarse timer may fire 5 % early): the address is told 429 until
    // the wait is over, so an answer before that would only bring a 429 back.
    QTimer::singleShot(refusal.delayMs, Qt::PreciseTimer, socket, [guard, answer] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        guard->write(answer);
        guard->disconnectFromHost(); // after what was written has left
    });
}

void HttpEndpoint::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answer(request, socket, plain(404, "404 Not Found"));
}

void HttpEndpoint::answer(const QHttpServerRequest &request, QTcpSocket *socket, const Response &response)
{
    ++m_answered[response.status];
    // The fixed headers are written first; a page's own headers follow them and cannot replace
    // them.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Connection", "close");
    for (const auto &[name, value] : response.headers)
        responder.writeHeader(name, value);
    // A HEAD answer has the headers of the GET answer and no body.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : response.body);
}
