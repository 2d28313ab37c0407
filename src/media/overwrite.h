#pragma once

// Where an overwrite of PulseAudio's queue may begin. Whatever reaches the
// server behind the point its sink has read to is lost, even where the sink
// has not played it yet: the first frames of a new sound go missing, as many
// as the read point had passed the cut. Pure, so that the rule is tested
// without a server; PulseSink feeds it the server's timing.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace media {

// How far a PulseAudio sink will have read by the time a write sent now
// arrives, all in frames: `read` where it had read when the server answered,
// `ahead` what it held rendered beyond what it had played then, `block` the
// latency's worth it takes each time that runs out, `delivery` how long the
// write may take to arrive. The sink takes its next block once what it holds
// ahead is played; a busy server reads writes only at such a take, so that
// one always counts, and so does every further take due before the write
// arrives.
constexpr int64_t sinkReadBy(int64_t read, int64_t ahead, int64_t block, int64_t delivery) {
    if (block <= 0)
        return read;
    int64_t taken = read + block;
    for (int64_t next = std::max<int64_t>(ahead, 0) + block; next < delivery; next += block)
        taken += block;
    return taken;
}

// How long a write may take to reach the server, from what writes have
// lately taken: twice the longest round trip noted, forgotten by half every
// kHalfLife. A quiet machine answers in a tenth of a millisecond; beside
// CPU-bound processes one write in a hundred takes 2 ms and one in a
// thousand over 3, in spells, and the longest was missed by a quarter more.
class DeliveryWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kHalfLife = std::chrono::seconds(30);
    static constexpr double kAllowance = 2.0;
    // Until a write has been timed, 3 ms are allowed: what the one block of
    // a 3 ms sink that is always counted covers anyway.
    static constexpr auto kPrior = std::chrono::microseconds(1500);

    void note(Clock::duration took, Clock::time_point at) {
        longest_ = std::max(std::chrono::duration<double>(took).count(), remembered(at));
        at_ = at;
        timed_ = true;
    }

    // The time to allow a write sent at now.
    Clock::duration expected(Clock::time_point now) const {
        const double seconds = timed_ ? remembered(now) : std::chrono::duration<double>(kPrior).count();
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(seconds * kAllowance));
    }

private:
    double remembered(Clock::time_point now) const {
        if (!timed_)
            return 0.0;
        const double since = std::max(std::chrono::duration<double>(now - at_).count(), 0.0);
        return longest_ * std::exp2(-since / std::chrono::duration<double>(kHalfLife).count());
    }

    double longest_ = 0.0; // seconds, as of at_
    Clock::time_point at_{};
    bool timed_ = false;
};

} // namespace media
