#include "media/mixer.h"

#include "media/voice.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

constexpr int64_t kNever = Voice::kNever;

bool fadeOver(int64_t t, int64_t stop, int fade) {
    return stop != kNever && t - stop >= fade;
}

} // namespace

Mixer::Mixer(int64_t rewindFrames) : rewindFrames_(std::max<int64_t>(rewindFrames, 0)) {}

bool Mixer::post(Command command) {
    if (!commands_.push(command))
        return false;
    ++posted_;
    return true;
}

void Mixer::takeCommands() {
    Command c;
    uint64_t n = 0;
    while (commands_.pop(c)) {
        ++n;
        Voice* v = c.voice;
        if (v->released_.load(std::memory_order_relaxed))
            continue; // already let go of; its stop changes nothing
        if (c.kind == Command::Add) {
            if (count_ < kMaxVoices) {
                voices_[count_++] = v;
            } else {
                countGlitch();
                v->released_.store(true, std::memory_order_release);
            }
        } else {
            v->stopStamp_.store(position_, std::memory_order_release);
        }
    }
    if (n)
        taken_.fetch_add(n, std::memory_order_release);
}

void Mixer::rewindTo(int64_t frame) {
    position_ = std::clamp(frame, position_ - rewindFrames_.load(std::memory_order_relaxed), position_);
    mixed_.store(position_, std::memory_order_release);
    // A wait for the decoder after the new position has not happened yet.
    for (int i = 0; i < count_; ++i) {
        Voice& v = *voices_[i];
        while (v.waitCount_ > 0 && v.waits_[v.waitCount_ - 1].at >= position_)
            v.startStamp_.store(v.waits_[--v.waitCount_].startBefore, std::memory_order_release);
    }
    takeCommands();
}

int64_t Mixer::ready(int64_t want) {
    takeCommands();
    int64_t ready = want;
    for (int i = 0; i < count_; ++i) {
        const Voice& v = *voices_[i];
        const int64_t start = v.startStamp_.load(std::memory_order_relaxed);
        if (v.stopStamp_.load(std::memory_order_relaxed) != kNever ||
            v.length_.load(std::memory_order_acquire) != kNever)
            continue; // what it still needs is there, or it fades out anyway
        const int64_t decoded = v.decoded_.load(std::memory_order_acquire);
        const int64_t ahead = start == kNever ? decoded : start + decoded - position_;
        ready = std::min(ready, std::max<int64_t>(ahead, 0));
    }
    return ready;
}

void Mixer::mixVoice(Voice& v, float* out, int frames) {
    const int64_t at = position_;
    int64_t start = v.startStamp_.load(std::memory_order_relaxed);
    const int64_t stop = v.stopStamp_.load(std::memory_order_relaxed);
    int64_t length = v.length_.load(std::memory_order_acquire);
    int64_t decoded = v.decoded_.load(std::memory_order_acquire);
    if (start == kNever) {
        if (stop != kNever || (decoded == 0 && length == kNever))
            return; // stopped before it was heard, or nothing decoded yet
        start = at;
        v.startStamp_.store(start, std::memory_order_release);
    }
    const int64_t keep = v.releasedTo_.load(std::memory_order_relaxed);
    const float target = v.volume_.load(std::memory_order_relaxed);
    const int fade = v.fadeFrames_;
    for (int i = 0; i < frames; ++i) {
        const int64_t t = at + i;
        if (fadeOver(t, stop, fade))
            break;
        const int64_t f = t - start;
        if (f < 0 || f < keep)
            continue; // before its start, or no longer kept
        if (f >= length)
            break;
        if (f >= decoded) {
            length = v.length_.load(std::memory_order_acquire);
            decoded = v.decoded_.load(std::memory_order_acquire);
            if (f >= length)
                break;
            if (f >= decoded) {
                if (stop == kNever) {
                    // Ran dry: the rest waits for the decoder rather than being skipped.
                    if (v.waitCount_ == Voice::kMaxWaits) {
                        std::copy(v.waits_ + 1, v.waits_ + Voice::kMaxWaits, v.waits_);
                        --v.waitCount_;
                    }
                    v.waits_[v.waitCount_++] = {t, start};
                    start += frames - i;
                    v.startStamp_.store(start, std::memory_order_release);
                    countGlitch();
                }
                break;
            }
        }
        // Volume changes glide over a few milliseconds instead of jumping.
        if (v.gain_ != target) {
            v.gain_ += (target - v.gain_) * 0.01f;
            if (std::abs(target - v.gain_) < 1e-4f)
                v.gain_ = target;
        }
        float g = v.gain_;
        if (f < fade)
            g *= float(f) / float(fade);
        if (stop != kNever && t >= stop)
            g *= 1.0f - float(t - stop) / float(fade);
        out[2 * i] += v.frameAt(f, 0) * g;
        out[2 * i + 1] += v.frameAt(f, 1) * g;
    }
}

void Mixer::releaseFinished() {
    const int64_t safe = position_ - rewindFrames_.load(std::memory_order_relaxed);
    for (int i = 0; i < count_;) {
        Voice& v = *voices_[i];
        const int64_t start = v.startStamp_.load(std::memory_order_relaxed);
        const int64_t stop = v.stopStamp_.load(std::memory_order_relaxed);
        const int64_t length = v.length_.load(std::memory_order_acquire);
        if (start != kNever && safe - start > v.releasedTo_.load(std::memory_order_relaxed))
            v.releasedTo_.store(safe - start, std::memory_order_release);
        bool done = false;
        if (start == kNever)
            done = stop != kNever;
        else if (stop != kNever)
            done = stop + v.fadeFrames_ <= safe;
        else if (length != kNever)
            done = start + length <= safe;
        if (done) {
            v.released_.store(true, std::memory_order_release);
            voices_[i] = voices_[--count_];
            voices_[count_] = nullptr;
        } else {
            ++i;
        }
    }
}

void Mixer::render(float* out, int frames) {
    takeCommands();
    std::fill(out, out + size_t(frames) * kChannels, 0.0f);
    for (int i = 0; i < count_; ++i)
        mixVoice(*voices_[i], out, frames);
    position_ += frames;
    mixed_.store(position_, std::memory_order_release);
    releaseFinished();
}

void Mixer::releaseAll() {
    takeCommands();
    for (int i = 0; i < count_; ++i) {
        voices_[i]->released_.store(true, std::memory_order_release);
        voices_[i] = nullptr;
    }
    count_ = 0;
}

} // namespace media
