#pragma once

#include <algorithm>
#include <vector>

// The median, 99th percentile and worst of a set of measurements, as the benchmarks
// print them.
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
