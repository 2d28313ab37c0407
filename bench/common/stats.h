#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Nearest-rank percentile (p in [0, 100]); NaN for an empty list.
double percentile(std::vector<double> values, double p);
inline double median(std::vector<double> values) {
    return percentile(std::move(values), 50);
}

// "12.3" with the given number of decimals; "n/a" for NaN.
std::string fixed(double value, int decimals = 1);

// "median 12.3 (min 10.1, p90 14.0, max 15.2, n 25)" for diagnostics.
std::string summary(const std::vector<double>& values, int decimals = 1);

} // namespace bench
