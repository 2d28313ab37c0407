#pragma once

#include <cstdint>

// The next X (1 = A, 2 = B) from the last one (0 before the first draw of a
// run) and r, uniform on [0, 1). The draw leans towards a change: from A or B
// X changes with probability 0.55, and the first X of a run is B with 0.65.
int32_t drawX(int32_t xvalue, double r);
