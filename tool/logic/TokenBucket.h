#pragma once

#include "tool/logic/SteadyClock.h"

// A rate bound: at most `rate` events a second, with bursts of at most `burst` events.
// The bucket holds up to `burst` tokens, gains `rate` a second, and every event takes
// one. It starts with one token, so the first event leaves at once and N events take
// (N - 1) / rate seconds at the least.
class TokenBucket {
public:
    TokenBucket(const SteadyClock &clock, double rate, double burst = 1.0);

    // Takes one token when there is one.
    bool tryTake();
    // How many whole tokens there are now.
    int available();
    // Nanoseconds until the next token is there (0 when one is).
    qint64 nsUntilNext();

    double rate() const { return m_rate; }

private:
    void refill();

    const SteadyClock &m_clock;
    double m_rate;
    double m_burst;
    double m_tokens = 1.0;
    qint64 m_lastNs;
};
