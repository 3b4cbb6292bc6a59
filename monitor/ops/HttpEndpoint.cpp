#include "monitor/ops/HttpEndpoint.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace {

HttpEndpoint::Response plain(int status, const QByteArray &text)
{
    return {status, QByteArrayLiteral("text/plain; charset=utf-8"), text + '\n', {}};
}

} // namespace

HttpEndpoint::HttpEndpoint(const HttpGate::Limits &limits, QObject *parent)
    : QAbstractHttpServer(parent), m_gate(new HttpGate(limits, this))
{
}

void HttpEndpoint::addPage(const QString &path, Page page) { m_pages.insert(path, std::move(page)); }

bool HttpEndpoint::open(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_gate->isListening())
        m_gate->close();
    if (!m_gate->listen(address, port)) {
        if (error)
            *error = m_gate->errorString();
        return false;
    }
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
    if (request.method() != Method::Get && request.method() != Method::Head) {
        Response refused = plain(405, "405 Method Not Allowed");
        refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        answer(request, socket, refused);
        return true;
    }
    const auto page = m_pages.constFind(request.url().path());
    if (page == m_pages.constEnd())
        return false; // missingHandler answers
    answer(request, socket, (*page)(request));
    return true;
}

void HttpEndpoint::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answer(request, socket, plain(404, "404 Not Found"));
}

void HttpEndpoint::answer(const QHttpServerRequest &request, QTcpSocket *socket, const Response &response)
{
    ++m_answered[response.status];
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
