#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// The listening socket of the HTTP endpoint, with the limits Qt HTTP Server does
// not set itself. A connection reaches the server only once it has sent a whole
// request head within the limits, so a client that never finishes, sends an
// endless head or a body, or opens hundreds of connections costs a bounded amount
// of memory and time and never holds up the monitor's one thread:
//  - at most `maxConnections` open at once: a new connection takes the place of
//    the oldest one that has not sent its whole head (or was refused and lingers,
//    or waits for a refusal held back),
//    so idle connections cannot lock a scraper out; when every place serves an
//    answer, the new one gets 503 and is closed at once;
//  - the head (request line and headers) within `maxHeadBytes`, else 431;
//  - the whole head within `requestTimeoutMs` of the connection, else 408;
//  - GET and HEAD only (405 otherwise) and no body (400), the endpoint being read-only;
//  - one request per connection: the answer closes it, and a connection still
//    open `lifetimeMs` after it was accepted (a client that does not read its
//    answer) is cut.
// The refusals are written here, without involving the server.
class HttpGate final : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        int maxConnections = 32;
        int maxHeadBytes = 16 * 1024;
        int requestTimeoutMs = 10000;
        int lifetimeMs = 60000;
    };
    struct Statistics {
        quint64 accepted = 0;         // connections taken, refused or not
        quint64 handedOver = 0;       // requests passed to the server
        quint64 refusedBusy = 0;      // 503: too many connections
        quint64 evicted = 0;          // closed to make room for a new one
        quint64 refusedTooLarge = 0;  // 431: head too large
        quint64 refusedSlow = 0;      // 408: head not complete in time
        quint64 refusedMethod = 0;    // 405: neither GET nor HEAD
        quint64 refusedMalformed = 0; // 400: not a request line, or a body
        quint64 cut = 0;              // open past their lifetime
    };

    explicit HttpGate(QObject *parent = nullptr) : HttpGate(Limits{}, parent) {}
    explicit HttpGate(const Limits &limits, QObject *parent = nullptr);

    const Limits &limits() const { return m_limits; }
    const Statistics &statistics() const { return m_statistics; }
    int openConnections() const { return m_open; }

    // A short answer that closes the connection.
    static QByteArray refusal(int status, const QByteArray &reason, const QByteArray &extraHeaders = {});
    // The server refuses this connection later (a login's wait): it stays open when
    // the server returns (its lifetime still ends it), and makes room for a new
    // connection as a refused one does.
    static void refuseLater(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    enum class Stage { Waiting, Served, Refused };
    static Stage stage(const QTcpSocket *socket);
    static void setStage(QTcpSocket *socket, Stage stage);
    // Closes the oldest connection not being answered; false when there is none.
    bool evictOne();
    void examine(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &extraHeaders = {});
    void handOver(QTcpSocket *socket);

    Limits m_limits;
    Statistics m_statistics;
    int m_open = 0;
    QList<QPointer<QTcpSocket>> m_connections; // in the order they were accepted
};
