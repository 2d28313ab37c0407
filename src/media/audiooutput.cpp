#include "media/audiooutput.h"

#include "media/voice.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>

namespace media {

namespace {

// While voices play, the control thread looks again when an end is due,
// and at least this often (see longestControlWait()): a request or a first
// block wakes it at once.
constexpr auto kLongestControlWait = std::chrono::milliseconds(20);
// A decoding thread whose rings are full sleeps until the mixer has made
// room for them to be filled again, and never longer than this: a ring
// holds far more than that ahead of the mixer, and a voice that comes
// wakes it anyway.
constexpr auto kLongestFeedWait = std::chrono::milliseconds(100);
// A start whose first block does not come within this time is heard when it
// comes, rather than holding up the requests behind it.
constexpr auto kFirstBlockPatience = std::chrono::milliseconds(500);
// A player switches by a stop and a start made one after the other on its
// thread; a stop alone waits this long for such a start, so that the two
// reach the mixer together.
constexpr auto kSwitchGrace = std::chrono::milliseconds(3);
// A sync that is not done within this time gives up rather than hang.
constexpr auto kWaitLimit = std::chrono::seconds(5);
constexpr int64_t kNever = Voice::kNever;

bool fadeOver(int64_t t, int64_t stop, int fade) {
    return stop != kNever && t - stop >= fade;
}

} // namespace

size_t requestsDue(const std::vector<WaitingRequest>& waiting, std::chrono::nanoseconds patience,
                   std::chrono::nanoseconds grace, bool quitting) {
    if (quitting)
        return waiting.size();
    size_t due = 0;
    while (due < waiting.size()) {
        const WaitingRequest& r = waiting[due];
        if (r.kind == WaitingRequest::Start && !r.ready && r.age < patience)
            break;
        ++due;
    }
    // The stops just before the point where it stopped belong to the switch
    // that waits there, or, at the end, to one that may be on its way.
    size_t stops = due;
    while (stops > 0 && waiting[stops - 1].kind == WaitingRequest::Stop)
        --stops;
    if (due < waiting.size())
        return stops;
    if (stops < due && waiting[stops].age < grace)
        return stops;
    return due;
}

// ---- Mixer -----------------------------------------------------------------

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
    std::fill(out, out + size_t(frames) * AudioOutput::kChannels, 0.0f);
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

// ---- AudioOutput -------------------------------------------------------------

AudioOutput::AudioOutput(int64_t rewindFrames, int rate)
    : mixer_(rewindFrames), rate_(rate), rewindSeconds_(rate > 0 ? double(rewindFrames) / rate : 0) {}

void AudioOutput::setRate(int rate) {
    mixer_.setRewindFrames(std::llround(rewindSeconds_ * rate));
    rate_.store(rate, std::memory_order_release);
}

AudioOutput::~AudioOutput() {
    stopControl();
}

void AudioOutput::startControl() {
    decoder_ = std::thread([this] { decodeLoop(); });
    control_ = std::thread([this] { controlLoop(); });
    // Named, so that a profile tells them apart.
    pthread_setname_np(decoder_.native_handle(), "sound decoding");
    pthread_setname_np(control_.native_handle(), "sound control");
}

void AudioOutput::addToDecoder(const std::shared_ptr<Voice>& voice) {
    {
        std::lock_guard lock(feedMutex_);
        feeding_.insert(feeding_.begin(), voice); // the newest first: a start waits for it
    }
    feedWake_.notify_all();
}

void AudioOutput::keepDecoding() {
    std::lock_guard lock(feedMutex_);
    std::erase_if(feeding_, [&](const std::shared_ptr<Voice>& v) {
        return std::none_of(held_.begin(), held_.end(), [&](const Held& h) { return h.voice == v; });
    });
}

// Decoding has a thread of its own: opening a file can take long on a busy
// machine, and no request may wait for it.
void AudioOutput::decodeLoop() {
    std::vector<std::shared_ptr<Voice>> voices;
    std::unique_lock lock(feedMutex_);
    while (!feedQuit_) {
        voices = feeding_;
        lock.unlock();
        bool worked = false, news = false;
        for (const auto& v : voices) {
            const bool wasReady = v->ready(), hadEnd = v->decodedToEnd();
            worked |= v->feed();
            // A first block lets a start go; a known end lets the control
            // thread sleep until it is due rather than look for it.
            news |= (!wasReady && v->ready()) || (!hadEnd && v->decodedToEnd());
        }
        // With every ring full it sleeps until one is to be filled again:
        // waking every control tick only to find them full cost more CPU
        // than the decoding itself.
        std::chrono::microseconds idle = kLongestFeedWait;
        if (!worked) {
            for (const auto& v : voices) {
                const int64_t frames = v->framesBeforeRoom();
                if (frames != Voice::kNever)
                    idle = std::min(idle, std::chrono::microseconds(frames * 1000000 / v->rate()));
            }
            idle = std::max<std::chrono::microseconds>(idle, kControlTick);
        }
        voices.clear(); // a voice the control thread has dropped goes here, off the real-time side
        if (news)
            kick();
        lock.lock();
        // With nothing to feed there is nothing to wake for until a voice
        // comes: at rest the program must not spend CPU.
        if (feeding_.empty())
            feedWake_.wait(lock, [this] { return feedQuit_ || !feeding_.empty(); });
        else if (!worked && !feedQuit_)
            feedWake_.wait_for(lock, idle);
    }
}

void AudioOutput::stopControl() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (control_.joinable())
        control_.join();
    {
        std::lock_guard lock(feedMutex_);
        feedQuit_ = true;
    }
    feedWake_.notify_all();
    if (decoder_.joinable())
        decoder_.join();
}

void AudioOutput::post(Request r) {
    {
        std::lock_guard lock(mutex_);
        r.seq = ++posted_;
        r.posted = Clock::now();
        requests_.push_back(std::move(r));
    }
    wake_.notify_all();
}

void AudioOutput::start(std::shared_ptr<Voice> voice) {
    if (voice)
        post({Request::Start, std::move(voice), 0, {}});
}

void AudioOutput::stop(const std::shared_ptr<Voice>& voice) {
    if (voice)
        post({Request::Stop, voice, 0, {}});
}

void AudioOutput::kick() {
    {
        std::lock_guard lock(mutex_);
        kicked_ = true;
    }
    wake_.notify_all();
    feedWake_.notify_all();
}

void AudioOutput::sync() {
    std::unique_lock lock(mutex_);
    if (!control_.joinable() || quit_)
        return;
    const uint64_t seq = ++posted_;
    requests_.push_back({Request::Sync, nullptr, seq, Clock::now()});
    wake_.notify_all();
    synced_.wait_for(lock, kWaitLimit, [&] { return done_ >= seq || quit_; });
}

bool AudioOutput::postCommands(const Request& r) {
    if (r.kind == Request::Sync)
        return false;
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.voice == r.voice; });
    // A stop for a voice that never reached the mixer, or that the mixer
    // has let go of, has nothing to do there.
    if (held == held_.end() || (r.kind == Request::Stop && !held->onMixer))
        return false;
    const Mixer::Command c{r.kind == Request::Start ? Mixer::Command::Add : Mixer::Command::Stop,
                           r.voice.get()};
    // The mixer takes commands at least every block; a full queue empties soon.
    for (int tries = 0; !mixer_.post(c); ++tries) {
        if (tries > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held->onMixer = true;
    // The voice lives at least until the mixer has taken this command.
    held->lastCommand = mixer_.posted();
    return true;
}

void AudioOutput::apply(const std::vector<Request>& batch) {
    for (const Request& r : batch)
        postCommands(r);
}

AudioOutput::Clock::time_point AudioOutput::housekeeping(bool) {
    return Clock::time_point::max();
}

AudioOutput::Clock::duration AudioOutput::longestControlWait() const {
    return kLongestControlWait;
}

AudioOutput::Clock::duration AudioOutput::activeWait(int64_t played) const {
    // A start that waits for its decoder gives up waiting after a while.
    if (!pending_.empty())
        return kControlTick;
    Clock::duration wait = longestControlWait();
    const int r = rate();
    for (const Held& h : held_) {
        const Voice& v = *h.voice;
        // Its end is known but not yet where it falls: the mixer places it soon.
        if (h.onMixer && !v.endPosted() && !v.stopAsked() && v.decodedToEnd() && !v.placed())
            wait = std::min<Clock::duration>(wait, kControlTick);
        const int64_t end = h.onMixer && !h.voice->endPosted() ? h.voice->endStamp() : kNever;
        if (end != kNever && r > 0) {
            const auto due = std::chrono::microseconds(std::max<int64_t>(end - played, 0) * 1000000 / r);
            wait = std::min<Clock::duration>(wait, due + std::chrono::microseconds(100));
        }
    }
    return wait;
}

void AudioOutput::controlLoop() {
    std::vector<Request> incoming, batch;
    std::vector<WaitingRequest> waiting;
    Clock::time_point next = Clock::time_point::max();
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto woken = [&] { return quit_ || kicked_ || !requests_.empty(); };
        if (next == Clock::time_point::max())
            wake_.wait(lock, woken);
        else
            wake_.wait_until(lock, next, woken);
        kicked_ = false;
        const bool quitting = quit_;
        incoming.swap(requests_);
        lock.unlock();

        for (Request& r : incoming) {
            if (r.kind == Request::Start) {
                // Voices on the mixer all play at its rate; only a start
                // into silence can bring its own.
                if (held_.empty() && r.voice->rate() != rate())
                    adoptRate(r.voice->rate());
                held_.push_back({r.voice, false, 0});
                addToDecoder(r.voice);
            } else if (r.kind == Request::Stop && r.voice->endPosted()) {
                // Its end was reported from a reckoning of where the sink
                // plays, which may run a little ahead: what is left of it
                // plays out rather than being faded.
                r.kind = Request::Sync;
                r.voice.reset();
            } else if (r.kind == Request::Stop) {
                r.voice->markStopped();
                // Stopped before it reached the mixer: it is never heard.
                auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Request& p) {
                    return p.kind == Request::Start && p.voice == r.voice;
                });
                if (it != pending_.end()) {
                    pending_.erase(it);
                    r.kind = Request::Sync;
                    r.voice.reset();
                }
            }
            pending_.push_back(std::move(r));
        }
        incoming.clear();

        // What can be heard at once goes first: a start with its beginning
        // in memory does not wait for any decoder to open.
        uint64_t applied = 0;
        Clock::time_point graceOver = Clock::time_point::max();
        {
            const auto now = Clock::now();
            waiting.clear();
            for (const Request& r : pending_)
                waiting.push_back({r.kind == Request::Start  ? WaitingRequest::Start
                                   : r.kind == Request::Stop ? WaitingRequest::Stop
                                                             : WaitingRequest::Other,
                                   r.kind == Request::Start && r.voice->ready(), now - r.posted});
            const size_t due = requestsDue(waiting, kFirstBlockPatience, kSwitchGrace, quitting);
            for (size_t i = 0; i < due; ++i) {
                applied = pending_.front().seq;
                batch.push_back(std::move(pending_.front()));
                pending_.pop_front();
            }
            if (!batch.empty())
                apply(batch);
            batch.clear();
            // Only stops wait: for a start that may still come.
            if (std::all_of(pending_.begin(), pending_.end(),
                            [](const Request& r) { return r.kind == Request::Stop; }) &&
                !pending_.empty())
                graceOver = pending_.front().posted + kSwitchGrace;
        }

        const int64_t played = playedFrames();
        for (const Held& h : held_)
            if (h.onMixer && h.voice->endStamp() <= played)
                h.voice->postEnd();
        const uint64_t taken = mixer_.taken();
        const size_t heldBefore = held_.size();
        std::erase_if(held_, [&](const Held& h) {
            if (h.onMixer) {
                // Kept until the mixer has let go of it and taken every
                // command that names it, and until its end is reported.
                const Voice& v = *h.voice;
                return v.released() && taken >= h.lastCommand &&
                       (v.endPosted() || v.stopAsked() || v.endStamp() == kNever);
            }
            return h.voice->stopAsked() && std::none_of(pending_.begin(), pending_.end(),
                                                        [&](const Request& p) { return p.voice == h.voice; });
        });
        if (held_.size() != heldBefore)
            keepDecoding();
        const bool active = !held_.empty() || !pending_.empty();
        const Clock::time_point wanted = housekeeping(active);

        lock.lock();
        if (applied) {
            done_ = std::max(done_, applied);
            synced_.notify_all();
        }
        if (quitting && requests_.empty() && pending_.empty())
            break;
        next = active ? std::min({wanted, graceOver, Clock::now() + activeWait(played)}) : wanted;
    }
    lock.unlock();
    synced_.notify_all();
}

} // namespace media
