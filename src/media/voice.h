#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class Decoder;

// One start of one movie: the sound from a start position on, with a short
// fade in at its start and a fade out when it is stopped, so that starts,
// stops and switches do not click. Mixed by an AudioOutput on its thread.
class Voice {
public:
    static constexpr int kFadeFrames = 240; // 5 ms at the output rate

    Voice(std::unique_ptr<Decoder> decoder, float volume);
    ~Voice();

    // Any thread.
    void setVolume(float volume) { volume_.store(volume); }
    void stop() { stopRequested_.store(true); } // fades out, then falls silent
    // Frames of this voice handed to the output so far.
    int64_t consumed() const { return consumed_.load(); }
    // Called once, on the output's thread, when the output has played the
    // last frame of the sound. Cleared (and never called again) by clearOnEnd.
    void setOnEnd(std::function<void()> f);
    void clearOnEnd() { setOnEnd({}); }

    // Output thread only.
    // Adds up to frames stereo frames into mix; written is the output's
    // frame count before this block.
    void mix(float* mix, int frames, int64_t written);
    // True once the voice has nothing more to give; played is the output's
    // count of frames heard. May call the end callback.
    bool settle(int64_t played);

private:
    std::unique_ptr<Decoder> decoder_;
    std::vector<float> scratch_;
    std::atomic<float> volume_;
    float gain_ = 0;
    std::atomic<bool> stopRequested_{false};
    int fadeOut_ = 0;
    bool silent_ = false;  // faded out or drained: nothing more to mix
    bool drained_ = false; // the sound came to its end
    int64_t endStamp_ = 0; // output frame count after the last frame
    std::atomic<int64_t> consumed_{0};
    std::mutex endMutex_;
    std::function<void()> onEnd_;
};

} // namespace media
