#include "core/draw.h"

#include <algorithm>
#include <cmath>

int32_t drawX(int32_t xvalue, double r) {
    const double t = (r + 1.0) - (xvalue - 1.5) / 10.0;
    if (!std::isfinite(t))
        return 1;
    // Outside the expected inputs t can leave [0.5, 2.5); X still has to be A or B.
    return static_cast<int32_t>(std::clamp(std::lround(std::clamp(t, 0.0, 3.0)), 1L, 2L));
}
