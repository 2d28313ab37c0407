/*
 * Reduces lists of measurements to percentiles and formats them as short text, with NaN marking a
 * missing figure.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bench {

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    if (p >= 100)
        return values.back();
    // An even count has two middle values, and the median averages them: {1, 2, 3, 4} gives 2.5,
    // where the nearest rank would give 2.
    if (values.size() % 2 == 0 && p == 50)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    // Ranks count from 1: p 90 of 25 values is 22.5, rounded up to rank 23, index 22. p 0 gives
    // rank 0, which is held to the minimum.
    const auto rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size())));
    return values[rank == 0 ? 0 : rank - 1];
}

std::string fixed(double value, int decimals) {
    if (std::isnan(value))
        return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string summary(const std::vector<double>& values, int decimals) {
    if (values.empty())
        return "no values";
    return "median " + fixed(median(values), decimals) + " (min " + fixed(percentile(values, 0), decimals) +
           ", p90 " + fixed(percentile(values, 90), decimals) + ", max " +
           fixed(percentile(values, 100), decimals) + ", n " + std::to_string(values.size()) + ")";
}

} // namespace bench
