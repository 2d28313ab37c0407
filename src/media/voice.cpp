#include "media/voice.h"

#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace media {

namespace {

// A decoding thread that does not catch up within this time has failed; the
// waiting output carries on rather than hang.
constexpr auto kWaitLimit = std::chrono::seconds(5);

} // namespace

Voice::Voice(std::shared_ptr<const Movie> movie, int64_t startSample, float volume)
    : movie_(std::move(movie)), startSample_(startSample), volume_(volume), gain_(volume) {
    ring_.resize(size_t(kRingFrames) * 2);
}

Voice::~Voice() = default;

void Voice::stop() {
    stopRequested_.store(true);
    std::lock_guard lock(ringMutex_);
    ringChanged_.notify_all();
}

void Voice::setOnEnd(std::function<void()> f) {
    std::lock_guard lock(endMutex_);
    onEnd_ = std::move(f);
}

bool Voice::feed() {
    if (stopRequested_.load()) {
        retire();
        return false;
    }
    size_t room;
    {
        std::lock_guard lock(ringMutex_);
        if (ringEnded_)
            return false;
        room = size_t(kRingFrames) - ringFill_;
    }
    // Decoding in large blocks is cheaper; wait until there is room for one
    // (or the ring is nearly dry).
    if (room < size_t(kFeedFrames) && room < size_t(kRingFrames) / 2)
        return false;

    const bool first = !opened_;
    if (first) {
        opened_ = true;
        if (movie_)
            decoder_ = Decoder::open(movie_->impl(), startSample_, nullptr);
    }
    const int want = int(std::min<size_t>(room, first ? kFirstFeedFrames : kFeedFrames));
    decoded_.resize(size_t(want) * 2);
    const int got = decoder_ ? decoder_->read(decoded_.data(), want) : 0;
    {
        std::lock_guard lock(ringMutex_);
        size_t at = (ringRead_ + ringFill_) % kRingFrames;
        for (int done = 0; done < got;) {
            const int n = int(std::min<size_t>(size_t(got - done), size_t(kRingFrames) - at));
            std::memcpy(ring_.data() + at * 2, decoded_.data() + size_t(done) * 2,
                        sizeof(float) * 2 * size_t(n));
            done += n;
            at = (at + size_t(n)) % kRingFrames;
        }
        ringFill_ += size_t(got);
        if (got < want)
            ringEnded_ = true;
        ringChanged_.notify_all();
    }
    if (got < want)
        decoder_.reset();
    return true;
}

void Voice::retire() {
    decoder_.reset();
    std::lock_guard lock(ringMutex_);
    ringEnded_ = true;
    ringChanged_.notify_all();
}

int Voice::take(float* out, int frames, bool wait, bool* ended) {
    std::unique_lock lock(ringMutex_);
    if (wait)
        ringChanged_.wait_for(lock, kWaitLimit, [&] {
            return ringFill_ >= size_t(frames) || ringEnded_ || stopRequested_.load();
        });
    const int n = int(std::min<size_t>(ringFill_, size_t(frames)));
    for (int done = 0; done < n;) {
        const int k = int(std::min<size_t>(size_t(n - done), size_t(kRingFrames) - ringRead_));
        std::memcpy(out + size_t(done) * 2, ring_.data() + ringRead_ * 2, sizeof(float) * 2 * size_t(k));
        done += k;
        ringRead_ = (ringRead_ + size_t(k)) % kRingFrames;
    }
    ringFill_ -= size_t(n);
    *ended = ringEnded_ && ringFill_ == 0;
    return n;
}

Voice::Mixed Voice::mix(float* mix, int frames, int64_t written, bool wait) {
    if (silent_)
        return Mixed::Sound;
    const bool stopping = stopRequested_.load();
    if (stopping && !started_) {
        silent_ = true; // never heard: nothing to fade
        return Mixed::Sound;
    }
    block_.resize(size_t(frames) * 2);
    bool ended = false;
    const int n =
        take(block_.data(), stopping ? std::min(frames, kFadeFrames - fadeOut_) : frames, wait, &ended);
    if (n == 0 && !started_ && !ended)
        return Mixed::NotYet;
    started_ = true;

    const float target = volume_.load();
    const int64_t start = consumed_.load();
    for (int i = 0; i < n; ++i) {
        // Volume changes glide over a few milliseconds instead of jumping.
        if (gain_ != target) {
            gain_ += (target - gain_) * 0.01f;
            if (std::abs(target - gain_) < 1e-4f)
                gain_ = target;
        }
        float g = gain_;
        const int64_t at = start + i;
        if (at < kFadeFrames)
            g *= float(at) / kFadeFrames;
        if (stopping)
            g *= 1.0f - float(fadeOut_++) / kFadeFrames;
        mix[2 * i] += block_[size_t(2 * i)] * g;
        mix[2 * i + 1] += block_[size_t(2 * i + 1)] * g;
    }
    consumed_.store(start + n);
    if (stopping && (fadeOut_ >= kFadeFrames || ended || n == 0)) {
        silent_ = true;
        return Mixed::Sound;
    }
    if (ended) {
        silent_ = true;
        drained_ = true;
        endStamp_ = written + n;
        return Mixed::Sound;
    }
    return n < frames ? Mixed::Starved : Mixed::Sound;
}

bool Voice::settle(int64_t played) {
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
