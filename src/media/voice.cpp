#include "media/voice.h"

#include "media/decoder.h"

#include <algorithm>
#include <cmath>

namespace media {

Voice::Voice(std::unique_ptr<Decoder> decoder, float volume) : decoder_(std::move(decoder)), volume_(volume)
{
    gain_ = volume;
}

Voice::~Voice() = default;

void Voice::setOnEnd(std::function<void()> f)
{
    std::lock_guard lock(endMutex_);
    onEnd_ = std::move(f);
}

void Voice::mix(float* mix, int frames, int64_t written)
{
    if (silent_)
        return;
    scratch_.resize(size_t(frames) * 2);
    const int n = decoder_ ? decoder_->read(scratch_.data(), frames) : 0;
    const bool stopping = stopRequested_.load();
    const float target = volume_.load();
    const int64_t start = consumed_.load();
    int used = n;
    for (int i = 0; i < n; ++i) {
        // Volume changes glide over a few milliseconds instead of jumping.
        gain_ += (target - gain_) * 0.01f;
        if (std::abs(target - gain_) < 1e-4f)
            gain_ = target;
        float g = gain_;
        const int64_t at = start + i;
        if (at < kFadeFrames)
            g *= float(at) / kFadeFrames;
        if (stopping) {
            if (fadeOut_ >= kFadeFrames) {
                used = i;
                silent_ = true;
                break;
            }
            g *= 1.0f - float(fadeOut_++) / kFadeFrames;
        }
        mix[2 * i] += scratch_[size_t(2 * i)] * g;
        mix[2 * i + 1] += scratch_[size_t(2 * i + 1)] * g;
    }
    if (stopping && fadeOut_ >= kFadeFrames)
        silent_ = true;
    consumed_.store(start + used);
    if (n < frames && !silent_) {
        silent_ = true;
        drained_ = true;
        endStamp_ = written + n;
    }
}

bool Voice::settle(int64_t played)
{
    if (!silent_)
        return false;
    if (drained_) {
        if (played < endStamp_)
            return false;
        drained_ = false;
        std::function<void()> f;
        {
            std::lock_guard lock(endMutex_);
            f = std::move(onEnd_);
            onEnd_ = {};
        }
        if (f)
            f();
    }
    return true;
}

} // namespace media
