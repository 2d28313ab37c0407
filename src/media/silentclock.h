#pragma once

#include "media/mixer.h"

#include <chrono>
#include <cstdint>

namespace media {

// A playout's time while no stream takes its sound: what falls due on the
// steady clock is mixed and thrown away, so that positions move on and ends
// come as if the sound were heard. The playout keeps time this way when its
// server is missing or lost.
//
// Not thread-safe: it mixes, so only the thread that owns the mixer at that
// moment may call it. The owner calls catchUp() about every kTick.
class SilentClock {
public:
    static constexpr std::chrono::milliseconds kTick{5};

    explicit SilentClock(Mixer& mixer) : mixer_(mixer) {}
    SilentClock(const SilentClock&) = delete;
    SilentClock& operator=(const SilentClock&) = delete;

    // Time counts from now, at rate frames per second, from where the mixer stands.
    void start(int rate);
    // Mixes what is due by now.
    void catchUp();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBlockFrames = 2048;

    Mixer& mixer_;
    Clock::time_point started_;
    int64_t base_ = 0;
    int rate_ = 48000;
    float scratch_[kBlockFrames * Mixer::kChannels] = {};
};

} // namespace media
