/*
 * Checks HTTP Basic credentials against SHA-256 digests of the configured user and password, and
 * slows down addresses that keep failing. guard() hands check() to the endpoint. check first
 * refuses, with 429, an address still inside its wait, then decodes the header and compares
 * digests. It then either drops the address's record or counts a failure, sets a wait from
 * delayAfter and answers 401 carrying that delay. Per-address records in m_peers are bounded by
 * maxAddresses and reset after forgetMs without failures. m_statistics counts each outcome.
 */
#include "monitor/ops/BasicAuth.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHttpServerRequest>

#include <algorithm>

namespace {

QByteArray sha256(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The address as one text for an IPv4 peer however it was accepted.
QString addressText(const QHostAddress &address)
{
    // An IPv4 peer and the same peer seen as an IPv4-mapped IPv6 address give one text, so they
    // share one record.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

// A name from the network as a log line may show it: short, and valid UTF-8.
QString shown(const QByteArray &name)
{
    constexpr int Max = 64;
    // A UTF-8 character takes at most 4 bytes, so 256 bytes hold at least 64 characters; a
    // character cut at the end decodes as a replacement character.
    const QString text = QString::fromUtf8(name.left(Max * 4));
    return text.size() > Max ? text.left(Max) + QStringLiteral("...") : text;
}

} // namespace

BasicAuth::BasicAuth(QString user, QByteArray passwordSha256, Logger log, Policy policy, SteadyClock clock)
    : m_userSha256(sha256(user.toUtf8())), m_passwordSha256(std::move(passwordSha256)), m_clock(std::move(clock)),
      m_log(std::move(log)), m_policy(policy)
{
}

qint64 BasicAuth::steadyMs() { return QDeadlineTimer::current().deadline(); }

bool BasicAuth::sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are ORed over every byte with no early exit, so the time does not depend on
    // where the first mismatch lies.
    unsigned difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= unsigned(quint8(a[i]) ^ quint8(b[i]));
    return difference == 0;
}

int BasicAuth::delayAfter(int failures) const
{
    // Example with 3 free failures, a first delay of 1000 and a maximum of 30000: 6 failures give
    // over 3, and 1000 doubles twice to 4000. The loop stops at the maximum, so doubling cannot
    // overflow, and min caps an overshoot such as 32000 down to 30000.
    const int over = failures - m_policy.freeFailures;
    if (over <= 0)
        return 0;
    qint64 delay = m_policy.firstDelayMs;
    for (int i = 1; i < over && delay < m_policy.maxDelayMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, m_policy.maxDelayMs));
}

BasicAuth::Peer &BasicAuth::peer(const QString &address, qint64 nowMs)
{
    auto it = m_peers.find(address);
    if (it != m_peers.end()) {
        // A record quiet for longer than forgetMs and not waiting starts over, so the free
        // failures apply again.
        if (nowMs - it->lastFailureMs > m_policy.forgetMs && it->busyUntilMs <= nowMs)
            *it = Peer{};
        return *it;
    }
    if (m_peers.size() >= m_policy.maxAddresses) {
        // Forget the quiet ones; if none is, the one whose last failure is oldest.
        for (auto p = m_peers.begin(); p != m_peers.end();)
            p = nowMs - p->lastFailureMs > m_policy.forgetMs && p->busyUntilMs <= nowMs ? m_peers.erase(p) : std::next(p);
        if (m_peers.size() >= m_policy.maxAddresses) {
            auto oldest = std::min_element(m_peers.begin(), m_peers.end(),
                                           [](const Peer &a, const Peer &b) { return a.lastFailureMs < b.lastFailureMs; });
            m_peers.erase(oldest);
        }
    }
    return *m_peers.insert(address, Peer{});
}

HttpEndpoint::Refusal BasicAuth::unauthorized(int delayMs) const
{
    return {{401,
             QByteArrayLiteral("text/plain; charset=utf-8"),
             QByteArrayLiteral("401 Unauthorized\n"),
             {{"WWW-Authenticate", "Basic realm=\"Corvanel\", charset=\"UTF-8\""}}},
            delayMs};
}

std::optional<HttpEndpoint::Refusal> BasicAuth::check(const QByteArray &authorization, const QHostAddress &peerAddress)
{
    const qint64 now = m_clock();
    const QString address = addressText(peerAddress);
    const auto known = m_peers.find(address);
    // A waiting address is refused before any decoding, and its failure count does not grow.
    // Retry-After rounds up: 1500 ms left gives 2 seconds.
    if (known != m_peers.end() && known->busyUntilMs > now) {
        ++m_statistics.throttled;
        const qint64 seconds = (known->busyUntilMs - now + 999) / 1000;
        return HttpEndpoint::Refusal{{429,
                                      QByteArrayLiteral("text/plain; charset=utf-8"),
                                      QByteArrayLiteral("429 Too Many Requests\n"),
                                      {{"Retry-After", QByteArray::number(seconds)}}},
                                     0};
    }

    const QByteArray value = authorization.trimmed();
    const qsizetype space = value.indexOf(' ');
    // The scheme is matched case-insensitively. An absent header or another scheme counts as
    // missing and leaves the address's record alone.
    if (space < 0 || value.left(space).toLower() != "basic") {
        ++m_statistics.missing;
        return unauthorized(0);
    }
    // Invalid base64 gives empty credentials, which are still hashed and compared, then counted as
    // wrong.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.mid(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray credentials = decoded ? *decoded : QByteArray();
    const qsizetype colon = credentials.indexOf(':');
    // The user ends at the first colon, so a password may hold colons; with no colon the whole
    // text is the user, and the check below rejects it.
    const QByteArray user = colon < 0 ? credentials : credentials.left(colon);
    const QByteArray password = colon < 0 ? QByteArray() : credentials.mid(colon + 1);
    // Both compared whatever the first gives, so the time does not say which was wrong.
    const bool userMatches = sameBytes(sha256(user), m_userSha256);
    const bool passwordMatches = sameBytes(sha256(password), m_passwordSha256);
    if (decoded && colon >= 0 && (int(userMatches) & int(passwordMatches))) {
        ++m_statistics.allowed;
        // Success drops the address's record, so its earlier failures stop counting.
        if (known != m_peers.end())
            m_peers.erase(known);
        return std::nullopt;
    }

    ++m_statistics.wrong;
    // May evict another address's record when the table is full.
    Peer &p = peer(address, now);
    ++p.failures;
    p.lastFailureMs = now;
    const int delay = delayAfter(p.failures);
    p.busyUntilMs = now + delay;
    if (m_log)
        m_log(QStringLiteral("HTTP authentication failed. Address<%1> User<%2> Failures<%3>")
                  .arg(address, shown(user))
                  .arg(p.failures));
    return unauthorized(delay);
}

HttpEndpoint::Guard BasicAuth::guard()
{
    // Captures this: the guard must not outlive the BasicAuth.
    return [this](const QHttpServerRequest &request, const QHostAddress &peer) {
        return check(request.value("Authorization"), peer);
    };
}
