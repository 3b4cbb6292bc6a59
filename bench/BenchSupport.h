#pragma once

#include <QByteArray>

#include <algorithm>
#include <vector>

// What several benchmarks share: the device frame they send, and the figures they
// print of a set of measurements.

// STX, the six MAC bytes, command, port, 16-bit little-endian length, payload, ETX.
inline QByteArray deviceFrame(const QByteArray &mac, quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append(mac);
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char(payload.size() >> 8));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    size_t count = 0;
};

inline Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))], v.back(), v.size()};
}
