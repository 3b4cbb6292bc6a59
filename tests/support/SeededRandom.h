#pragma once

#include <QtGlobal>

// Numbers that look random but are the same in every run from the same seed, so a
// randomised test that fails can be replayed as it failed.
class SeededRandom {
public:
    explicit SeededRandom(quint32 seed) : m_seed(seed) {}
    // A number from 0 to below - 1.
    quint32 operator()(quint32 below)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return (m_seed >> 8) % below;
    }

private:
    quint32 m_seed;
};
