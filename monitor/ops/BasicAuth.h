#pragma once

#include "monitor/ops/HttpEndpoint.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <optional>

// How BasicAuth slows down an address whose credentials are wrong.
struct BasicAuthPolicy {
    int freeFailures = 3;          // failures answered at once
    int firstDelayMs = 1000;       // the wait after them, doubling with each failure
    int maxDelayMs = 8000;
    int forgetMs = 10 * 60 * 1000; // a quiet address starts over
    int maxAddresses = 4096;       // addresses remembered at most
};

// HTTP basic authentication for every path of the endpoint, for one user whose
// password is known only by its SHA-256 ([Http] user and password_sha256).
//
// The name and the password are compared in constant time (their SHA-256 digests,
// byte by byte without stopping at the first difference), so the time of an
// answer tells nothing of how close a guess was. A request without credentials
// (how a browser starts) gets 401 and nothing else. Wrong credentials get 401 and
// a line in the system log; after a few failures an address waits for its answer,
// longer with every failure, and while it waits any further request of it is
// answered 429 at once without looking at its credentials: guesses from one
// address cannot come faster than the answers. The waiting holds no thread: the
// answer is written later by a timer of the event loop. An address that stays
// quiet long enough, or logs in, starts over.
class BasicAuth {
public:
    using Policy = BasicAuthPolicy;
    struct Statistics {
        quint64 allowed = 0;
        quint64 missing = 0;   // no credentials
        quint64 wrong = 0;
        quint64 throttled = 0; // 429 while an answer to the address was pending
    };
    using Logger = std::function<void(const QString &line)>;
    // Milliseconds of a clock that only goes forward (the waits are real time).
    using SteadyClock = std::function<qint64()>;
    static qint64 steadyMs();

    // `passwordSha256` is the 32-byte digest.
    BasicAuth(QString user, QByteArray passwordSha256, Logger log, Policy policy = {}, SteadyClock clock = steadyMs);

    // Nothing when the request may go on; otherwise the answer, and how long it waits.
    std::optional<HttpEndpoint::Refusal> check(const QByteArray &authorization, const QHostAddress &peer);
    HttpEndpoint::Guard guard();

    const Statistics &statistics() const { return m_statistics; }
    int rememberedAddresses() const { return int(m_peers.size()); }

    // The wait after the n-th failure in a row.
    int delayAfter(int failures) const;
    // Whether two byte strings are equal, in a time that depends on their length only.
    static bool sameBytes(const QByteArray &a, const QByteArray &b);

private:
    struct Peer {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 busyUntilMs = 0; // an answer to it is pending until then
    };
    Peer &peer(const QString &address, qint64 nowMs);
    HttpEndpoint::Refusal unauthorized(int delayMs) const;

    QByteArray m_userSha256;
    QByteArray m_passwordSha256;
    SteadyClock m_clock;
    Logger m_log;
    Policy m_policy;
    QHash<QString, Peer> m_peers;
    Statistics m_statistics;
};
