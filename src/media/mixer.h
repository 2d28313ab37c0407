#pragma once

#include "media/spsc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace media {

class Voice;

// The real-time side of a playout: mixes the playing voices into blocks on
// the playout's timeline (frame numbers from its start). It takes no
// lock and allocates nothing; voices reach it through a command queue. It
// can go back on the timeline to mix again what the device has not played
// yet, which is how a switch overwrites queued sound instead of waiting for
// it to drain.
//
// One thread at a time mixes; whoever mixes also takes the commands.
class Mixer {
public:
    static constexpr int kMaxVoices = 128;
    // Every block is stereo, interleaved.
    static constexpr int kChannels = 2;

    // rewindFrames: how far back rewindTo() may go.
    explicit Mixer(int64_t rewindFrames);
    // Only while it holds no voice (the playout changes its rate at rest).
    void setRewindFrames(int64_t frames) {
        rewindFrames_.store(std::max<int64_t>(frames, 0), std::memory_order_relaxed);
    }

    struct Command {
        enum Kind { Add, Stop } kind = Add;
        Voice* voice = nullptr;
    };
    // The producer side (one thread): posted() counts what it posted.
    bool post(Command command);
    uint64_t posted() const { return posted_; }
    // Any thread: how many commands the mixer has taken so far.
    uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

    // The mixing side.
    int64_t position() const { return position_; }
    // Goes back to frame (not before position() - rewindFrames) and takes
    // the commands there, so that what follows is mixed anew.
    void rewindTo(int64_t frame);
    // How many frames could be mixed now without a voice running dry.
    int64_t ready(int64_t want);
    // Mixes frames stereo frames into out and moves on. A voice that runs
    // dry waits (later frames are heard later) and counts as a glitch.
    void render(float* out, int frames);
    // Lets go of every voice (the playout stops for good).
    void releaseAll();

    // Any thread.
    int64_t mixedFrames() const { return mixed_.load(std::memory_order_acquire); }
    int64_t glitches() const { return glitches_.load(std::memory_order_relaxed); }
    void countGlitch() { glitches_.fetch_add(1, std::memory_order_relaxed); }

private:
    void takeCommands();
    void mixVoice(Voice& v, float* out, int frames);
    void releaseFinished();

    std::atomic<int64_t> rewindFrames_;
    SpscQueue<Command, 1024> commands_;
    Voice* voices_[kMaxVoices] = {};
    int count_ = 0;
    int64_t position_ = 0;
    std::atomic<int64_t> mixed_{0};
    std::atomic<int64_t> glitches_{0};
    uint64_t posted_ = 0;
    std::atomic<uint64_t> taken_{0};
};

} // namespace media
