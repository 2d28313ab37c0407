#include "core/timeformat.h"

#include <cmath>
#include <cstdint>

QString PlayTimeText(double seconds) {
    // Cap far beyond any real movie so the conversion to an integer stays defined.
    constexpr double kLongest = 1e12;
    double t = std::round(seconds); // half a second rounds up
    if (!std::isfinite(t) || t < 0)
        t = 0;
    if (t > kLongest)
        t = kLongest;
    const auto whole = static_cast<int64_t>(t);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
