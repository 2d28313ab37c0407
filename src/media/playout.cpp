#include "media/playout.h"

#include "media/voice.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <utility>

namespace media {

namespace {

// While voices play, the control thread looks again when an end is due,
// and at least this often (or as often as the sink's endWatch() asks while
// its stream plays): a request or a first block wakes it at once.
constexpr auto kLongestControlWait = std::chrono::milliseconds(20);
// A decoding thread whose rings are full sleeps until the mixer has made
// room for them to be filled again (a quarter of a ring, over 330 ms at
// any rate), and never longer than this: a ring holds far more than that
// ahead of the mixer, and a voice that comes wakes it anyway. At 100 ms it
// woke three times in vain before each refill (13 wake-ups a second where
// 4 do), which cost about a tenth of its CPU.
constexpr auto kLongestFeedWait = std::chrono::milliseconds(500);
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

// ---- Sink ---------------------------------------------------------------------

int64_t Sink::place(const std::function<void()>& post) {
    post();
    return mixer_->mixedFrames();
}

int64_t Sink::played() const {
    return mixer_->mixedFrames();
}

// ---- Playout --------------------------------------------------------------------

class Playout::Events final : public SinkEvents {
public:
    explicit Events(Playout& playout) : playout_(playout) {}
    void report(SinkEvent event) override {
        {
            std::lock_guard lock(playout_.mutex_);
            playout_.sinkEvents_.push_back(event);
            playout_.kicked_ = true;
        }
        playout_.wake_.notify_all();
    }

private:
    Playout& playout_;
};

Playout::Playout(std::unique_ptr<Sink> sink, int restMs, int rate)
    : mixer_(0), sink_(std::move(sink)), events_(std::make_unique<Events>(*this)),
      restMs_(std::max(restMs, 0)), rewindSeconds_(sink_->rewindSeconds()), rate_(rate), clock_(mixer_) {
    mixer_.setRewindFrames(std::llround(rewindSeconds_ * rate));
    sink_->attach(mixer_, *events_);
    decoder_ = std::thread([this] { decodeLoop(); });
    control_ = std::thread([this] { controlLoop(); });
    // Named, so that a profile tells them apart.
    pthread_setname_np(decoder_.native_handle(), "sound decoding");
    pthread_setname_np(control_.native_handle(), "sound control");
}

Playout::~Playout() {
    // The last requests (the players' stops) are heard first, then the fade.
    sink_->quitting();
    stopThreads();
    waitForLastFade();
    sink_.reset();
    mixer_.releaseAll();
}

void Playout::waitForLastFade() {
    const int64_t cut = lastCut_.load();
    if (cut < 0)
        return;
    const int64_t until = cut + Voice::fadeFramesAt(rate());
    const auto deadline = Clock::now() + kQuitFadeLimit;
    while (sink_->heard() < until && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int64_t Playout::playedFrames() const {
    return sink_->played();
}

void Playout::addToDecoder(const std::shared_ptr<Voice>& voice) {
    {
        std::lock_guard lock(feedMutex_);
        feeding_.insert(feeding_.begin(), voice); // the newest first: a start waits for it
    }
    feedWake_.notify_all();
}

void Playout::keepDecoding() {
    std::lock_guard lock(feedMutex_);
    std::erase_if(feeding_, [&](const std::shared_ptr<Voice>& v) {
        return std::none_of(held_.begin(), held_.end(), [&](const Held& h) { return h.voice == v; });
    });
}

// Decoding has a thread of its own: opening a file can take long on a busy
// machine, and no request may wait for it.
void Playout::decodeLoop() {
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

void Playout::stopThreads() {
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

void Playout::post(Request r) {
    {
        std::lock_guard lock(mutex_);
        r.seq = ++posted_;
        r.posted = Clock::now();
        requests_.push_back(std::move(r));
    }
    wake_.notify_all();
}

void Playout::start(std::shared_ptr<Voice> voice) {
    if (voice)
        post({Request::Start, std::move(voice), 0, {}});
}

void Playout::stop(const std::shared_ptr<Voice>& voice) {
    if (voice)
        post({Request::Stop, voice, 0, {}});
}

void Playout::wake() {
    if (hasDevice())
        return;
    {
        std::lock_guard lock(mutex_);
        wakeAsked_ = true;
    }
    wake_.notify_all();
}

void Playout::kick() {
    {
        std::lock_guard lock(mutex_);
        kicked_ = true;
    }
    wake_.notify_all();
    feedWake_.notify_all();
}

void Playout::sync() {
    std::unique_lock lock(mutex_);
    if (!control_.joinable() || quit_)
        return;
    const uint64_t seq = ++posted_;
    requests_.push_back({Request::Sync, nullptr, seq, Clock::now()});
    wake_.notify_all();
    synced_.wait_for(lock, kWaitLimit, [&] { return done_ >= seq || quit_; });
}

bool Playout::postCommands(const Request& r) {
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

bool Playout::apply(const std::vector<Request>& batch) {
    bool started = false;
    const auto postAll = [&] {
        for (const Request& r : batch)
            started |= postCommands(r) && r.kind == Request::Start;
    };
    if (stream_) {
        lastCut_.store(sink_->place(postAll));
    } else {
        postAll();
        lastCut_.store(-1); // on the clock: nothing to wait for when quitting
    }
    return started;
}

void Playout::changeRate(int rate) {
    if (rate == this->rate())
        return;
    if (stream_) {
        sink_->close();
        streamGone();
    }
    mixer_.setRewindFrames(std::llround(rewindSeconds_ * rate));
    rate_.store(rate, std::memory_order_release);
    if (ticking_)
        clock_.start(rate);
}

void Playout::streamGone() {
    stream_ = 0;
    resting_ = false;
    playing_.store(false, std::memory_order_release);
    stallAt_ = Clock::time_point::max();
    lastCut_.store(-1);
}

void Playout::startClock() {
    if (ticking_)
        return;
    clock_.start(rate());
    ticking_ = true;
    nextTick_ = Clock::now() + SilentClock::kTick;
}

void Playout::soundWanted(Clock::time_point now) {
    wantSound_ = true;
    if (stream_ && resting_) {
        // Woken from its rest: the sink plays on the stream it kept.
        resting_ = false;
        if (sink_->open(rate(), stream_)) {
            stallAt_ = now + kStallPatience;
        } else {
            sink_->close();
            streamGone();
        }
    }
    if (!stream_ && hasDevice() && !gaveUp_) {
        ticking_ = false; // the mixer is the stream's from here on
        nextTick_ = Clock::time_point::max();
        const uint64_t n = ++streams_;
        if (sink_->open(rate(), n)) {
            stream_ = n;
            stallAt_ = now + kStallPatience;
        } else {
            gaveUp_ = true;
        }
    }
    if (!stream_)
        startClock();
}

void Playout::rest() {
    wantSound_ = false;
    gaveUp_ = false;
    ticking_ = false;
    nextTick_ = Clock::time_point::max();
    playing_.store(false, std::memory_order_release);
    stallAt_ = Clock::time_point::max();
    if (stream_) {
        if (sink_->rest())
            resting_ = true;
        else
            streamGone();
    }
}

Playout::Clock::time_point Playout::housekeeping(bool active, bool started, bool lookForServer) {
    const auto now = Clock::now();
    if (!hasDevice() && (lookForServer || now >= retryAt_)) {
        retryAt_ = Clock::time_point::max(); // until it is lost again
        sink_->connect();
    }
    if (now >= stallAt_) {
        sink_->close();
        streamGone();
        gaveUp_ = true;
    }
    if (active)
        lastSound_ = now;
    // A stream opens for a sound that has reached the mixer, not for one
    // still waiting for its decoder: a stream that starts in silence and is
    // overwritten at once loses the front of the sound to the server.
    if (started || wantSound_)
        soundWanted(now);
    const auto restAt = lastSound_ + std::chrono::milliseconds(restMs_);
    if (wantSound_ && !active && now >= restAt)
        rest();
    // At rest, with no voice: the next sound is made at the sink's rate.
    if (!wantSound_ && !active && sinkRate_ > 0)
        changeRate(sinkRate_);
    bool heldBack = false;
    if (stream_ && wantSound_)
        heldBack = sink_->topUp(); // its writes go on as soon as the voice has decoded more
    if (ticking_ && now >= nextTick_) {
        clock_.catchUp();
        nextTick_ = now + SilentClock::kTick;
    }

    Clock::time_point next = std::min(stallAt_, ticking_ ? nextTick_ : Clock::time_point::max());
    if (!hasDevice())
        next = std::min(next, retryAt_);
    if (wantSound_ && !active)
        next = std::min(next, restAt);
    if (heldBack)
        next = std::min(next, now + kControlTick);
    return next;
}

void Playout::take(const SinkEvent& e, Clock::time_point now) {
    const bool ours = e.stream != 0 && e.stream == stream_;
    switch (e.kind) {
    case SinkEvent::Connected:
        connected_.store(true, std::memory_order_release);
        gaveUp_ = false; // back after the server was away: a stream is tried again
        break;
    case SinkEvent::Lost:
        // The sink has closed any stream it had with the server.
        connected_.store(false, std::memory_order_release);
        if (stream_)
            streamGone();
        retryAt_ = now + kRetryInterval;
        break;
    case SinkEvent::Ready:
        if (ours) {
            playing_.store(true, std::memory_order_release);
            stallAt_ = Clock::time_point::max();
        }
        break;
    case SinkEvent::Paused:
        if (ours) {
            playing_.store(false, std::memory_order_release);
            // The graph no longer runs it (its sink went, say), or it rests.
            if (wantSound_ && !resting_)
                stallAt_ = now + kStallPatience;
        }
        break;
    case SinkEvent::Closed:
        if (ours) {
            streamGone();
            gaveUp_ = true;
        }
        break;
    case SinkEvent::Rate:
        if (isSinkRate(e.rate))
            sinkRate_ = e.rate;
        break;
    }
}

Playout::Clock::duration Playout::activeWait(int64_t played) const {
    // A start that waits for its decoder gives up waiting after a while.
    if (!pending_.empty())
        return kControlTick;
    Clock::duration wait = playing_.load() ? sink_->endWatch() : kLongestControlWait;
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

void Playout::controlLoop() {
    std::vector<Request> incoming, batch;
    std::vector<SinkEvent> events;
    std::vector<WaitingRequest> waiting;
    Clock::time_point next = Clock::now(); // the first round looks for the server
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto woken = [&] { return quit_ || kicked_ || wakeAsked_ || !requests_.empty(); };
        if (next == Clock::time_point::max())
            wake_.wait(lock, woken);
        else
            wake_.wait_until(lock, next, woken);
        kicked_ = false;
        const bool quitting = quit_;
        bool lookForServer = std::exchange(wakeAsked_, false);
        incoming.swap(requests_);
        events.swap(sinkEvents_);
        lock.unlock();

        const auto roundStart = Clock::now();
        for (const SinkEvent& e : events)
            take(e, roundStart);
        events.clear();

        for (Request& r : incoming) {
            if (r.kind == Request::Start) {
                // Voices on the mixer all play at its rate; only a start
                // into silence can bring its own (a player read the rate
                // just before it changed): it is taken back, as nothing
                // else plays.
                if (held_.empty() && r.voice->rate() != rate())
                    changeRate(r.voice->rate());
                gaveUp_ = false; // every start tries a stream again
                lookForServer = true;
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
        bool started = false;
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
                started = apply(batch);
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
        const Clock::time_point wanted = housekeeping(active, started, lookForServer);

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
