/*
 * Test helpers for raw HTTP. get builds a request head, and exchange sends it over a fresh
 * QTcpSocket and gathers bytes until the server closes or the timeout passes. parseReply then
 * splits the bytes into status, head and body for header lookups. All waiting uses
 * QTest::qWaitFor, which spins the calling thread's event loop, so a server on the same thread
 * keeps working.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QTest>

// A raw HTTP client for tests, on the test's own event loop (the server runs on
// it too): sends bytes exactly as given and reads until the server closes.
struct HttpReply {
    // Stays false when the connection was never made; exchange then returns a default reply.
    bool connected = false;
    // False means the timeout ran out before the server closed.
    bool closedByServer = false;
    QByteArray raw;
    // Stays 0 when no HTTP/1.x status line was found, for example an empty reply after a reset.
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;

    // The lookup is case-insensitive and finds the first line with that name, trimmed so the
    // trailing CR is dropped. A missing header gives an empty array, which looks the same as an
    // empty value.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

inline HttpReply parseReply(const QByteArray &raw)
{
    HttpReply reply;
    reply.raw = raw;
    // Without a blank line all bytes count as head and the body is empty.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    reply.head = end < 0 ? raw : raw.left(end);
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    // The status line is the text before the first CR: "HTTP/1.1 404 Not Found" splits to a status
    // of 404.
    const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf('\r')).split(' ');
    if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1."))
        reply.status = statusLine[1].toInt();
    return reply;
}

inline HttpReply exchange(const QHostAddress &address, quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    socket.write(request);
    QByteArray raw;
    // Reading inside the predicate collects data while waiting; the readAll after it takes what
    // was still buffered at close.
    const bool closed = QTest::qWaitFor(
        [&] {
            raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    raw += socket.readAll();
    HttpReply reply = parseReply(raw);
    reply.connected = true;
    reply.closedByServer = closed;
    return reply;
}

inline QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = {}, const QByteArray &method = "GET")
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}
