#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>

// A real HTTP receiver for webhook tests and benchmarks: it listens on 127.0.0.1 on a
// port the system picks, reads each request whole (request line, headers, a body of
// Content-Length bytes), records it and answers it as told: the next scripted answer,
// else the default one. An answer may come after a delay, or never. Every answer
// closes its connection.
class HttpReceiver : public QObject {
public:
    struct Answer {
        Answer(int status = 200, QByteArray extraHeaders = {}, int delayMs = 0, bool never = false)
            : status(status), extraHeaders(std::move(extraHeaders)), delayMs(delayMs), never(never) {}
        int status;
        QByteArray extraHeaders; // "Retry-After: 30\r\n"
        int delayMs;
        bool never; // the request is read and never answered
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        int answeredWith = 0; // 0 while unanswered
    };

    HttpReceiver()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/hook")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    void script(std::initializer_list<Answer> answers)
    {
        for (const Answer &a : answers)
            m_script.push_back(a);
    }
    void setDefault(Answer a) { m_default = a; }

    const QList<Request> &requests() const { return m_requests; }
    int answered(int status) const
    {
        int n = 0;
        for (const Request &r : m_requests)
            n += r.answeredWith == status;
        return n;
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // What does not start like a request (a TLS handshake, say) gets what a
        // plain HTTP server answers to it.
        const qsizetype space = buffer.indexOf(' ');
        if (buffer.size() >= 8 && (space < 3 || space > 7 || !std::all_of(buffer.begin(), buffer.begin() + space, [](char c) { return c >= 'A' && c <= 'Z'; }))) {
            m_buffers.remove(socket);
            QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        r.body = buffer.mid(headerEnd + 4, length);
        m_buffers.remove(socket);
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const int index = int(m_requests.size());
        m_requests << r;
        Answer a = m_default;
        if (!m_script.empty()) {
            a = m_script.front();
            m_script.pop_front();
        }
        if (a.never)
            return;
        QPointer<QTcpSocket> guarded(socket);
        auto send = [this, guarded, index, a] {
            if (!guarded)
                return;
            m_requests[index].answeredWith = a.status;
            guarded->write("HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\nContent-Length: 2\r\nConnection: close\r\n"
                           + a.extraHeaders + "\r\nok");
            guarded->disconnectFromHost();
        };
        if (a.delayMs > 0)
            QTimer::singleShot(a.delayMs, this, send);
        else
            send();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    std::deque<Answer> m_script;
    Answer m_default;
};
