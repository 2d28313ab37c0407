#include "media/voice.h"

#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"

#include <algorithm>
#include <cstring>

namespace media {

EndNotice::EndNotice(QObject* receiver, std::function<void(uint64_t)> onEnd)
    : receiver_(receiver), onEnd_(std::move(onEnd)) {}

void EndNotice::post(uint64_t generation) {
    // Held while queueing, so detach() waits out a post in progress and later posts find no
    // receiver.
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return;
    // Queued to the receiver: Qt drops it if the receiver is deleted first.
    QMetaObject::invokeMethod(receiver_, [f = onEnd_, generation] { f(generation); }, Qt::QueuedConnection);
}

void EndNotice::detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

Voice::Voice(std::shared_ptr<const FileMovie> movie, int64_t startSample, float volume, int rate,
             std::shared_ptr<const Preroll> preroll)
    : movie_(std::move(movie)), startSample_(std::max<int64_t>(startSample, 0)), rate_(rate),
      fadeFrames_(fadeFramesAt(rate)), ringFrames_(ringFramesAt(rate)),
      preroll_(preroll && preroll->startSample == startSample && preroll->size() > 0 && preroll->rate == rate
                   ? std::move(preroll)
                   : nullptr),
      prerollFrames_(preroll_ ? preroll_->size() : 0), ring_(size_t(ringFrames_) * 2),
      decoded_(prerollFrames_), volume_(volume), gain_(volume) {}

// Defined here because the header only forward-declares Decoder, and unique_ptr needs the complete
// type to delete it.
Voice::~Voice() = default;

// At 48000 the target is 64000 frames, so 4096 doubles up to 65536. A power of two lets a mask
// wrap ring positions.
int Voice::ringFramesAt(int rate) {
    int frames = 1 << 12;
    while (frames < int64_t(rate) * 4 / 3 && frames < (1 << 22))
        frames <<= 1;
    return frames;
}

void Voice::setEndNotice(std::shared_ptr<EndNotice> notice, uint64_t generation) {
    notice_ = std::move(notice);
    generation_ = generation;
}

// With a start at 1000 and a length of 500, played 2000 gives 500. Passing kNever as played gives
// the full length once it is known, unless a stop cuts it.
int64_t Voice::heard(int64_t played) const {
    const int64_t start = startStamp_.load(std::memory_order_acquire);
    if (start == kNever)
        return 0;
    int64_t h = std::max<int64_t>(played - start, 0);
    const int64_t length = length_.load(std::memory_order_acquire);
    if (length != kNever)
        h = std::min(h, length);
    const int64_t stop = stopStamp_.load(std::memory_order_acquire);
    if (stop != kNever)
        h = std::min(h, std::max<int64_t>(stop - start, 0));
    return h;
}

// Preroll frames take no ring space, so the limit counts from their end even while releasedTo_ is
// lower.
int64_t Voice::roomInRing() const {
    const int64_t limit =
        std::max(releasedTo_.load(std::memory_order_acquire), prerollFrames_) + int64_t(ringFrames_);
    return limit - decoded_.load(std::memory_order_relaxed);
}

int64_t Voice::framesBeforeRoom() const {
    if (closed_ || stopAsked())
        return kNever;
    if (!opened_)
        return 0;
    return std::max<int64_t>((filling_ ? kFeedFrames : refillFrames()) - roomInRing(), 0);
}

int64_t Voice::refillFrames() const {
    return ringFrames_ / 4;
}

bool Voice::feed() {
    // Decoding in large blocks is cheaper, and so is decoding many of them
    // at one wake-up: the mixer lets go of the ring in bursts (a device asks
    // for a tenth of a second at a time), and a thread that decoded each
    // block as soon as it had room woke several times between two bursts.
    // So a full ring waits until a quarter of it is free, and is then filled
    // block by block; what is decoded ahead of the mixer never falls below
    // half the ring.
    if (framesBeforeRoom() != 0) {
        filling_ = false;
        return false;
    }
    filling_ = true;
    const int64_t decoded = decoded_.load(std::memory_order_relaxed);
    const int64_t room = roomInRing();
    const bool first = !opened_;
    if (first) {
        opened_ = true;
        if (movie_) {
            const int64_t from = startSample_ + (preroll_ ? preroll_->sourceSamples : 0);
            decoder_ = Decoder::open(movie_->impl(), from, rate_, nullptr);
        }
    }
    const int want = int(std::min<int64_t>(room, first ? kFirstFeedFrames : kFeedFrames));
    scratch_.resize(size_t(want) * 2);
    const int got = decoder_ ? decoder_->read(scratch_.data(), want) : 0;
    const int64_t mask = ringFrames_ - 1;
    for (int done = 0; done < got;) {
        const int64_t at = (decoded + done - prerollFrames_) & mask;
        const int n = int(std::min<int64_t>(got - done, ringFrames_ - at));
        std::memcpy(ring_.data() + at * 2, scratch_.data() + size_t(done) * 2, sizeof(float) * 2 * size_t(n));
        done += n;
    }
    decoded_.store(decoded + got, std::memory_order_release);
    if (got < want) {
        length_.store(decoded + got, std::memory_order_release);
        closeDecoder();
    }
    return true;
}

void Voice::closeDecoder() {
    decoder_.reset();
    closed_ = true;
}

bool Voice::ready() const {
    // A known length also counts, or a sound shorter than 480 frames would never be ready.
    return decoded_.load(std::memory_order_acquire) >= kFirstFeedFrames ||
           length_.load(std::memory_order_acquire) != kNever;
}

int64_t Voice::endStamp() const {
    const int64_t length = length_.load(std::memory_order_acquire);
    const int64_t start = startStamp_.load(std::memory_order_acquire);
    if (length == kNever || start == kNever || stopStamp_.load(std::memory_order_acquire) != kNever)
        return kNever;
    return start + length;
}

bool Voice::postEnd() {
    if (noticed_ || stopAsked())
        return false;
    noticed_ = true;
    if (notice_)
        notice_->post(generation_);
    return true;
}

} // namespace media
