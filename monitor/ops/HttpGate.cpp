#include "monitor/ops/HttpGate.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const StageProperty = "httpGateStage";
const char *const AnswerLaterProperty = "httpGateAnswerLater";
constexpr int SendBufferBytes = 64 * 1024;

const char *const ScannedProperty = "httpGateScanned";

// Where the head ends: after the first empty line (CR LF or a bare LF ends a line),
// looked for from `from` on.
qsizetype headEnd(const QByteArray &data, qsizetype from)
{
    const qsizetype crlf = data.indexOf("\r\n\r\n", from);
    const qsizetype lf = data.indexOf("\n\n", from);
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

// The value of a header in a head, without regard to the name's case; empty when absent.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name, bool *present)
{
    *present = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name) {
            *present = true;
            return lines[i].mid(colon + 1).trimmed();
        }
    }
    return {};
}

bool isVisible(const QByteArray &text)
{
    for (const char c : text)
        if (uchar(c) <= ' ' || uchar(c) == 127)
            return false;
    return true;
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

} // namespace

HttpGate::HttpGate(const Limits &limits, QObject *parent) : QTcpServer(parent), m_limits(limits)
{
    // A burst of connections waits in the system's queue rather than being turned away there.
    setListenBacklogSize(1024);
}

HttpGate::Stage HttpGate::stage(const QTcpSocket *socket) { return Stage(socket->property(StageProperty).toInt()); }

void HttpGate::setStage(QTcpSocket *socket, Stage stage) { socket->setProperty(StageProperty, int(stage)); }

bool HttpGate::evictOne()
{
    m_connections.removeAll(nullptr);
    for (const Stage wanted : {Stage::Refused, Stage::Waiting}) {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_connections)) {
            if (stage(socket) != wanted)
                continue;
            ++m_statistics.evicted;
            QTcpSocket *victim = socket;
            m_connections.removeOne(socket);
            victim->abort();
            delete victim; // its count goes with it
            return true;
        }
    }
    return false;
}

QByteArray HttpGate::refusal(int status, const QByteArray &reason, const QByteArray &extraHeaders)
{
    const QByteArray body = QByteArray::number(status) + ' ' + reason + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: text/plain; charset=utf-8\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

void HttpGate::incomingConnection(qintptr handle)
{
    ++m_statistics.accepted;
    if (m_open >= m_limits.maxConnections && !evictOne()) {
        // Answered and closed without a socket object: a flood costs a system call or two each.
        ++m_statistics.refusedBusy;
        const QByteArray answer = refusal(503, "Service Unavailable", "Retry-After: 1\r\n");
        [[maybe_unused]] const ssize_t sent = ::send(int(handle), answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(int(handle));
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(int(handle));
        return;
    }
    ++m_open;
    setStage(socket, Stage::Waiting);
    m_connections.append(socket);
    // Beyond the head limit Qt stops reading from the system: the client waits, we do not store.
    socket->setReadBufferSize(m_limits.maxHeadBytes + 1);
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { examine(socket); });

    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket, deadline] {
        if (stage(socket) == Stage::Waiting) {
            ++m_statistics.refusedSlow;
            refuse(socket, 408, "Request Timeout");
            return;
        }
        ++m_statistics.cut;
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(m_limits.requestTimeoutMs);
    // Data that came with the connection is looked at as soon as the loop runs.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this, s = QPointer<QTcpSocket>(socket)] { if (s) examine(s); }, Qt::QueuedConnection);
}

void HttpGate::examine(QTcpSocket *socket)
{
    if (stage(socket) != Stage::Waiting) {
        // Anything after a refusal is not read.
        socket->skip(socket->bytesAvailable());
        return;
    }
    const QByteArray data = socket->peek(m_limits.maxHeadBytes + 1);
    // A client that sends its head a byte at a time must not make every byte cost a
    // search of all before it: only the new bytes (and the three before them) are looked at.
    const qsizetype scanned = socket->property(ScannedProperty).toLongLong();
    const qsizetype end = headEnd(data, std::max<qsizetype>(0, scanned - 3));
    if (end < 0 || end > m_limits.maxHeadBytes) {
        if (data.size() > m_limits.maxHeadBytes) {
            ++m_statistics.refusedTooLarge;
            refuse(socket, 431, "Request Header Fields Too Large");
        }
        socket->setProperty(ScannedProperty, qlonglong(data.size()));
        return; // wait for the rest of the head
    }
    QByteArray head = data.left(end);
    head.replace("\r\n", "\n");
    const QList<QByteArray> lines = head.trimmed().split('\n');
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[2].startsWith("HTTP/1.")) {
        ++m_statistics.refusedMalformed;
        refuse(socket, 400, "Bad Request");
        return;
    }
    if (requestLine[0] != "GET" && requestLine[0] != "HEAD") {
        ++m_statistics.refusedMethod;
        refuse(socket, 405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
        return;
    }
    // A path on this server, without control characters.
    if (!requestLine[1].startsWith('/') || !isVisible(requestLine[1])) {
        ++m_statistics.refusedMalformed;
        refuse(socket, 400, "Bad Request");
        return;
    }
    bool hasLength = false;
    bool hasEncoding = false;
    const QByteArray length = headerValue(lines, "content-length", &hasLength);
    headerValue(lines, "transfer-encoding", &hasEncoding);
    if (hasEncoding || (hasLength && length != "0")) {
        ++m_statistics.refusedMalformed;
        refuse(socket, 400, "Bad Request");
        return;
    }
    handOver(socket);
}

void HttpGate::refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &extraHeaders)
{
    setStage(socket, Stage::Refused); // nothing more is read from it
    // The refusal may not leave if the client does not read: it is cut later.
    if (auto *deadline = socket->findChild<QTimer *>())
        deadline->start(m_limits.lifetimeMs);
    socket->write(refusal(status, reason, extraHeaders));
    socket->disconnectFromHost();
}

void HttpGate::handOver(QTcpSocket *socket)
{
    ++m_statistics.handedOver;
    setStage(socket, Stage::Served);
    if (auto *deadline = socket->findChild<QTimer *>())
        deadline->start(m_limits.lifetimeMs);
    // An answer a client does not read stays here, where its lifetime can end it,
    // rather than in a system buffer of megabytes.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SendBufferBytes);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr); // the server reads from now on
    // The server takes pending connections when told of a new one; the head it
    // needs is already buffered, so it is told to read too. It answers within this call.
    addPendingConnection(socket);
    emit newConnection();
    const QPointer<QTcpSocket> guard(socket);
    if (guard && guard->state() == QAbstractSocket::ConnectedState)
        emit guard->readyRead();
    if (guard && guard->state() == QAbstractSocket::ConnectedState && !guard->property(AnswerLaterProperty).toBool())
        guard->disconnectFromHost(); // after what was written has left
}

void HttpGate::refuseLater(QTcpSocket *socket)
{
    socket->setProperty(AnswerLaterProperty, true);
    // A refusal held back is a refusal: when every place is taken, its place goes to
    // a new connection before one that is being served (its answer then never comes).
    setStage(socket, Stage::Refused);
}
