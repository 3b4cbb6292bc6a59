#pragma once

#include "tool/logic/SteadyClock.h"

// A steady clock that stands still until a test moves it.
class FakeSteadyClock final : public SteadyClock {
public:
    qint64 nowNs() const override { return m_ns; }
    void advanceMs(double ms) { m_ns += qint64(ms * 1e6); }

private:
    qint64 m_ns = 1'000'000'000;
};
