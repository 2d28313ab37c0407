/*
 * Mixes the frames the steady clock says are due into a scratch buffer that is then overwritten.
 */
#include "media/silentclock.h"

#include <algorithm>

namespace media {

void SilentClock::start(int rate) {
    started_ = Clock::now();
    base_ = mixer_.position();
    rate_ = rate;
}

void SilentClock::catchUp() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    // Counted from start(), so rounding does not build up: 5 ms at 48000 gives 240.
    int64_t due = base_ + elapsed * rate_ / 1000000 - mixer_.position();
    while (due > 0) {
        const int n = int(std::min<int64_t>(due, kBlockFrames));
        mixer_.render(scratch_, n);
        due -= n;
    }
}

} // namespace media
