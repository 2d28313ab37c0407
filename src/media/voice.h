#pragma once

#include "media/preroll.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class Decoder;
class FileMovie;
class Mixer;

// Where the end of a player's sound is reported: on the thread of a
// receiver object, and never after detach() has returned, so that a player
// that is gone is never called.
class EndNotice {
public:
    EndNotice(QObject* receiver, std::function<void(uint64_t generation)> onEnd);
    // Any thread: queues onEnd(generation) to the receiver's thread.
    void post(uint64_t generation);
    // The receiver's thread, before the receiver goes.
    void detach();

private:
    std::mutex mutex_;
    QObject* receiver_;
    std::function<void(uint64_t)> onEnd_;
};

// One start of one movie: its sound from a start position on, with a short
// fade in at its start and a fade out when it is stopped, so that starts,
// stops and switches do not click.
//
// Four threads meet here. The player makes it and asks how far it got. The
// output's decoding thread fills a ring; its control thread reports the end. The mixer
// (the output's real-time side) reads the ring without locks. The mixer
// places the voice on the output's timeline (the output frame of its first
// frame) and may go back on that timeline to overwrite what the device has
// not played yet, so the ring keeps what was mixed until it can no longer be
// needed.
class Voice {
public:
    static constexpr int kFeedFrames = 4096;     // decoded in one go at most
    static constexpr int kFirstFeedFrames = 480; // a start is heard sooner
    static constexpr int64_t kNever = INT64_MAX;

    // The fades last 5 ms at whatever rate the voice plays.
    static constexpr int fadeFramesAt(int rate) { return rate / 200; }

    // Plays at rate, the output's rate when it starts: frames, fades and the
    // decoder's output are all at that rate. With a preroll made at the
    // same rate and a start where it starts, the preroll is played while the decoder
    // starts where it ends.
    Voice(std::shared_ptr<const FileMovie> movie, int64_t startSample, float volume, int rate,
          std::shared_ptr<const Preroll> preroll = {});
    ~Voice();

    int rate() const { return rate_; }
    int fadeFrames() const { return fadeFrames_; }
    // The ring holds what a switch may still overwrite and what is decoded
    // ahead: over 1.3 s at any rate (a power of two, 65536 at 48 kHz).
    static int ringFramesAt(int rate);

    // The player's side, any thread.
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    // The end is posted with this generation; set before the voice starts.
    void setEndNotice(std::shared_ptr<EndNotice> notice, uint64_t generation);
    // Frames of this voice heard when the output has played `played` frames.
    int64_t heard(int64_t played) const;

    // The decoding thread.
    // Decodes into the ring if there is room; returns whether it did anything.
    bool feed();
    // Frames the mixer must still let go of before feed() decodes again: 0
    // when it would now, kNever when it wants nothing more.
    int64_t framesBeforeRoom() const;
    void closeDecoder();

    // Any thread.
    // Whether the first block (or the end) is there to be mixed.
    bool ready() const;
    // Whether its end has been decoded (so endStamp() follows from its start).
    bool decodedToEnd() const { return length_.load(std::memory_order_acquire) != kNever; }
    // Whether the mixer has placed its first frame on the output's timeline.
    bool placed() const { return startStamp_.load(std::memory_order_acquire) != kNever; }
    // The output frame after the last one of a sound that plays to its end;
    // kNever while that is not known, or when it was stopped.
    int64_t endStamp() const;
    bool stopAsked() const { return stopAsked_.load(std::memory_order_relaxed); }
    // The mixer has let go of it for good.
    bool released() const { return released_.load(std::memory_order_acquire); }

    // The control thread.
    // Posts the end once; true if it was posted now.
    bool postEnd();
    bool endPosted() const { return noticed_; }
    // Asked to stop: decoding ends, and no end is reported.
    void markStopped() { stopAsked_.store(true, std::memory_order_relaxed); }

private:
    friend class Mixer;

    // The mixer reads every sample through this, so it is inline: called out
    // of line it took about half of the mixer's time.
    float frameAt(int64_t v, int channel) const {
        if (v < prerollFrames_)
            return preroll_->frames[size_t(v * 2 + channel)];
        return ring_[size_t(((v - prerollFrames_) & (ringFrames_ - 1)) * 2 + channel)];
    }
    // The decoding thread's: frames the ring can take now.
    int64_t roomInRing() const;
    // The room a full ring waits for before it is filled again.
    int64_t refillFrames() const;

    const std::shared_ptr<const FileMovie> movie_;
    const int64_t startSample_;
    const int rate_;
    const int fadeFrames_;
    const int ringFrames_;
    const std::shared_ptr<const Preroll> preroll_;
    const int64_t prerollFrames_;
    std::vector<float> ring_; // frames from prerollFrames_ on

    // Decoding thread.
    std::unique_ptr<Decoder> decoder_;
    bool opened_ = false;
    bool closed_ = false;
    bool filling_ = true; // decodes while there is room for a block
    std::vector<float> scratch_;

    // Set by the player before the start; then the control thread's.
    std::shared_ptr<EndNotice> notice_;
    uint64_t generation_ = 0;
    bool noticed_ = false;
    // Set by the control thread, read by the decoding thread.
    std::atomic<bool> stopAsked_{false};

    // Decoding thread to mixer.
    std::atomic<int64_t> decoded_;        // frames [0, decoded_) can be mixed
    std::atomic<int64_t> length_{kNever}; // set once the end is decoded
    std::atomic<float> volume_;

    // Mixer to the others.
    std::atomic<int64_t> releasedTo_{0};      // frames before this are not needed again
    std::atomic<int64_t> startStamp_{kNever}; // output frame of frame 0
    std::atomic<int64_t> stopStamp_{kNever};  // output frame where the fade out begins
    std::atomic<bool> released_{false};
    float gain_ = 0; // the mixer's gliding volume

    // The mixer's own: where the voice lately ran dry and where it started
    // before it waited there, so that going back to before a wait takes the
    // wait back too (else the frames before it would be heard twice).
    struct Wait {
        int64_t at = 0;
        int64_t startBefore = 0;
    };
    static constexpr int kMaxWaits = 32;
    Wait waits_[kMaxWaits] = {};
    int waitCount_ = 0;
};

} // namespace media
