#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class Decoder;
class Movie;

// One start of one movie: its sound from a start position on, with a short
// fade in at its start and a fade out when it is stopped, so that starts,
// stops and switches do not click.
//
// Three threads meet here: the player (any thread) starts, stops and asks how
// far it got; the output's decoding thread fills a ring of decoded sound; the
// output's feeding thread mixes from that ring. The ring keeps slow decoding
// (opening, seeking, a cold disk) away from the device.
class Voice {
public:
    static constexpr int kFadeFrames = 240;      // 5 ms at the output rate
    static constexpr int kRingFrames = 24000;    // 0.5 s of decoded sound ahead
    static constexpr int kFeedFrames = 4096;     // decoded in one go at most
    static constexpr int kFirstFeedFrames = 480; // a start is heard sooner

    Voice(std::shared_ptr<const Movie> movie, int64_t startSample, float volume);
    ~Voice();

    // Any thread.
    void setVolume(float volume) { volume_.store(volume); }
    void stop(); // fades out, then falls silent
    // Frames of this voice handed to the output so far.
    int64_t consumed() const { return consumed_.load(); }
    // Called once, on the output's thread, when the output has played the
    // last frame of the sound; never after clearOnEnd has returned.
    void setOnEnd(std::function<void()> f);
    void clearOnEnd() { setOnEnd({}); }

    // Decoding thread. Decodes into the ring if there is room; returns
    // whether it did anything.
    bool feed();
    // Releases the decoder; the voice will not be fed again.
    void retire();

    enum class Mixed { Sound, NotYet, Starved };
    // Feeding thread. Adds up to frames stereo frames into mix; written is
    // the output's frame count before this block. With wait, blocks until
    // the decoding thread has caught up (for outputs that are not paced by
    // a device).
    Mixed mix(float* mix, int frames, int64_t written, bool wait);
    // True once the voice has nothing more to give; played is the output's
    // count of frames heard. Calls the end callback when the end is heard.
    bool settle(int64_t played);

private:
    int take(float* out, int frames, bool wait, bool* ended);

    std::shared_ptr<const Movie> movie_;
    const int64_t startSample_;
    std::unique_ptr<Decoder> decoder_; // decoding thread only
    bool opened_ = false;
    std::vector<float> decoded_; // decoding thread's block

    std::mutex ringMutex_;
    std::condition_variable ringChanged_;
    std::vector<float> ring_;
    size_t ringRead_ = 0, ringFill_ = 0; // in frames
    bool ringEnded_ = false;             // nothing more will come

    std::vector<float> block_; // feeding thread's block
    std::atomic<float> volume_;
    float gain_ = 0;
    std::atomic<bool> stopRequested_{false};
    int fadeOut_ = 0;
    bool started_ = false;
    bool silent_ = false;  // faded out or drained: nothing more to mix
    bool drained_ = false; // the sound came to its end
    int64_t endStamp_ = 0; // output frame count after the last frame
    std::atomic<int64_t> consumed_{0};
    std::mutex endMutex_;
    std::function<void()> onEnd_;
};

} // namespace media
