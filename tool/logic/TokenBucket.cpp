/*
 * Tokens are refilled lazily: each public call first adds the time passed since the last reading,
 * times the rate, capped at burst.
 */
#include "tool/logic/TokenBucket.h"

#include <algorithm>
#include <cmath>

TokenBucket::TokenBucket(const SteadyClock &clock, double rate, double burst)
    : m_clock(clock)
    , m_rate(std::max(rate, 1e-9))
    , m_burst(std::max(burst, 1.0))
    , m_lastNs(clock.nowNs())
{
}

void TokenBucket::refill()
{
    const qint64 now = m_clock.nowNs();
    if (now > m_lastNs) {
        m_tokens = std::min(m_burst, m_tokens + double(now - m_lastNs) * m_rate / 1e9);
        m_lastNs = now;
    }
}

bool TokenBucket::tryTake()
{
    refill();
    if (m_tokens < 1.0)
        return false;
    m_tokens -= 1.0;
    return true;
}

int TokenBucket::available()
{
    refill();
    return int(std::floor(m_tokens));
}

qint64 TokenBucket::nsUntilNext()
{
    refill();
    if (m_tokens >= 1.0)
        return 0;
    // Example: at 200 a second with 0.5 tokens left, (1 - 0.5) × 1e9 / 200 = 2,500,000 ns.
    return qint64(std::ceil((1.0 - m_tokens) * 1e9 / m_rate));
}
