#include "media/pulsesink.h"

#include "media/mixer.h"
#include "media/overwrite.h"
#include "media/playout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <thread>

namespace media {

namespace {

constexpr int kChannels = Mixer::kChannels;
constexpr int kFrameBytes = kChannels * int(sizeof(float));
// The most handed to the server in one write.
constexpr int kMaxWriteFrames = 8192;
// Below this much queued sound, a voice that has nothing decoded yet is
// given up for the moment (it waits, and silence is written) rather than
// letting the stream run dry.
constexpr int kLowWaterMs = 4;
// Beyond the frames a render takes, for the rounding of the server's timing.
constexpr int kCutSlackUs = 500;
// pipewire-pulse: how far beyond what its graph has taken a cut lies.
constexpr int kSlackMs = 2;
// The sink's latency this stream asks for. PulseAudio's sinks render ahead
// by the lowest latency their streams ask, and a switch lands beyond it.
// pipewire-pulse makes it the graph's cycle: 10 ms keeps the cycle it had.
constexpr int kPulseLatencyMs = 3;
constexpr int kPipeWireLatencyMs = 10;
// How often the control thread looks for ends while a stream plays: the
// mixer runs at least half the queue ahead of what is heard (the queue less
// a request), so looking twice in that sees an end in time.
constexpr auto kShortestEndWatch = std::chrono::milliseconds(20);
constexpr auto kLongestEndWatch = std::chrono::milliseconds(60);
// The silence a new stream begins with (see onStreamState).
constexpr int kStreamLeadMs = 10;
// How far ahead of the read point the fade of a quit is placed.
constexpr int kQuitMarginMs = 40;
// How far a switch may reach back: the deepest queue plus its margin.
constexpr double kRewindSeconds = 0.4;

// The mainloop's thread writes every block and every overwrite, and an
// overwrite that a busy machine holds back past the point the sink plays
// loses the beginning of the new sound. So the thread runs ahead of ordinary
// processes where the system allows it, at a real-time priority below the
// sound servers' own threads (PulseAudio's default is 5); where it does not,
// it stays as it was.
constexpr int kRealTimePriority = 3;

void raisePriority(pa_threaded_mainloop*, void*) {
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
}

int64_t msToFrames(int ms, int rate) {
    return int64_t(ms) * rate / 1000;
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Everything that touches libpulse (std::lock_guard on the Pulse itself
// takes the mainloop lock).
class PulseSink::Pulse {
public:
    Pulse(const Options& options, Mixer& mixer, SinkEvents& events)
        : options_(options), mixer_(mixer), events_(events) {
        loop_ = pa_threaded_mainloop_new();
        api_ = pa_threaded_mainloop_get_api(loop_);
        pa_threaded_mainloop_set_name(loop_, "sound output");
        // The request is queued on the mainloop as a deferred event, which
        // the running loop may dispatch and free while it is still being set
        // up: it is only made with the lock held.
        if (pa_threaded_mainloop_start(loop_) >= 0) {
            std::lock_guard lock(*this);
            pa_threaded_mainloop_once_unlocked(loop_, &raisePriority, nullptr);
        }
    }

    ~Pulse() {
        {
            std::lock_guard lock(*this);
            dropContext();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    // The mainloop lock, for std::lock_guard and std::unique_lock. Never
    // taken on the mainloop's own thread: its callbacks already hold it.
    void lock() { pa_threaded_mainloop_lock(loop_); }
    void unlock() { pa_threaded_mainloop_unlock(loop_); }

    // ---- state seen from other threads ----
    std::atomic<bool> connected{false};
    std::atomic<bool> streaming{false};
    std::atomic<int> bufferFrames{0};
    std::atomic<bool> heldBack{false};
    bool quitting = false; // under the lock

    int64_t played() const {
        if (!streaming.load(std::memory_order_acquire))
            return mixer_.mixedFrames();
        const int64_t base = played_.load(std::memory_order_acquire);
        const int64_t age = std::max<int64_t>(nowNs() - playedAt_.load(std::memory_order_acquire), 0);
        return std::min(base + age * rate_ / 1000000000, mixer_.mixedFrames());
    }

    // ---- called with the lock held ----

    // Posts the commands and has them heard: on an open stream by
    // overwriting the queue from just ahead of the read point, else from
    // where the mixer is when the stream opens.
    //
    // The commands are posted here, on the control thread, which is the
    // only one that posts; no write goes out until the cut has placed the
    // mixer, so the mixer takes them at the cut and nowhere else. The
    // overwrite itself is made on the mainloop's thread, in the answer to
    // the question where the server reads, and goes out as that callback
    // returns. Made on the asking thread instead, it waited for that thread
    // to be scheduled again and then for the mainloop to send it: on a
    // loaded machine that took longer than the sink's latency, the sink had
    // played past the cut by the time it came, and the first milliseconds of
    // the new sound were lost.
    int64_t placeCommands(const std::function<void()>& post) {
        cutPending_ = streaming.load();
        post();
        if (!cutPending_)
            return mixer_.position();
        cutDone_ = false;
        awaitTiming(&Pulse::onCutTiming, cutDone_);
        if (cutPending_ && streaming.load()) // the server did not answer: our own reckoning
            cut(played());
        cutPending_ = false;
        return lastCut_;
    }

    // Writes what the server asks for as far as the voices have it.
    void fill(bool fromRequest) {
        if (!stream_ || !streaming.load() || cutPending_)
            return;
        const size_t writable = pa_stream_writable_size(stream_);
        if (writable == size_t(-1))
            return;
        // After a cut whose new sound was not decoded that far, silence
        // stands in the queue up to where it was written before: that is
        // filled in as the sound comes, whatever the server has asked for
        // (libpulse counts the overwrite against what it may write, though
        // the queue did not grow).
        const int64_t want = std::max(int64_t(writable / kFrameBytes), queuedTo_ - mixer_.position());
        if (want <= 0)
            return;
        int64_t n = mixer_.ready(want);
        if (n < want) {
            const int64_t queued = std::max<int64_t>(bufferFrames.load() - want, 0);
            if (fromRequest && queued + n < framesOf(kLowWaterMs))
                n = want; // a voice runs dry: it waits, the stream does not
            else
                heldBack.store(true);
        }
        if (n == want)
            heldBack.store(false);
        write(n);
        notePlayed();
    }

    // lock is let go of between looks, so that the mainloop runs.
    // What the sink has surely played out (see heardPoint()), for the quit.
    int64_t heard() {
        if (!streaming.load())
            return INT64_MAX;
        return heardPoint() - framesOf(2);
    }

private:
    friend class PulseSink;
    using Clock = std::chrono::steady_clock;

    int64_t framesOf(int ms) const { return msToFrames(ms, rate_); }

    // The overwrite itself, given where the server reads now: a crossfade.
    // From the cut on, the old sound fades out and the new one fades in over
    // the same frames, so no silence opens between them; the cut lies beyond
    // all that the sink may have taken by the time the write arrives, so
    // neither fade is cut short and the new sound is whole from its first
    // frame.
    void cut(int64_t read) {
        const int64_t end = mixer_.position();
        mixer_.rewindTo(cutPoint(read));
        cutPending_ = false;
        const int64_t from = mixer_.position();
        const int64_t n = mixer_.ready(end - from);
        write(n);
        if (from + n < end) {
            // Not decoded that far yet: silence rather than the old sound
            // until the writes go on from where the new sound stands.
            writeSilence(end - mixer_.position());
            heldBack.store(true);
        }
        lastCut_ = from;
        // What the server asked for while the cut waited for its answer.
        fill(false);
        // Its answer comes once the server has read the overwrite: how long
        // that took tells the next cut how far ahead to lie.
        if (!pipewire_) {
            cutSent_ = DeliveryWatch::Clock::now();
            if (pa_operation* op = pa_stream_update_timing_info(stream_, &Pulse::onCutLanded, this))
                pa_operation_unref(op);
        }
    }

    static void onCutLanded(pa_stream*, int success, void* self) {
        auto* p = static_cast<Pulse*>(self);
        const auto now = DeliveryWatch::Clock::now();
        if (success && p->stream_)
            p->delivery_.note(now - p->cutSent_, now);
    }

    static void onCutTiming(pa_stream*, int success, void* self) {
        auto* p = static_cast<Pulse*>(self);
        if (p->cutPending_ && p->streaming.load())
            p->cut(success ? p->readFromTiming() : p->played());
        p->cutDone_ = true;
        pa_threaded_mainloop_signal(p->loop_, 0);
    }

    int sinkLatencyMs() const {
        if (options_.latencyMs > 0)
            return options_.latencyMs;
        return pipewire_ ? kPipeWireLatencyMs : kPulseLatencyMs;
    }

    int64_t margin() const {
        // Quitting, the last fade goes further ahead: the quit waits for it
        // anyway, and a fade placed where a loaded server has already read
        // and played by the time it arrives is never heard (the sound then
        // breaks off hard when the stream closes).
        if (quitting)
            return framesOf(kQuitMarginMs);
        if (options_.marginMs > 0)
            return framesOf(options_.marginMs);
        return framesOf(pipewire_ ? 6 : 2);
    }

    // Asks the server for the stream's timing and waits, with the lock held,
    // until the answer's callback sets done, or the stream goes.
    void awaitTiming(pa_stream_success_cb_t answered, const bool& done) {
        pa_operation* op = pa_stream_update_timing_info(stream_, answered, this);
        if (!op)
            return;
        while (!done && streaming.load() && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
    }

    // Where the server reads now, on the mixer's timeline. Asks the server
    // (a local round trip) rather than guessing.
    int64_t readPoint() {
        updated_ = false;
        awaitTiming(&Pulse::onTimingUpdated, updated_);
        if (!streaming.load())
            return mixer_.position();
        return readFromTiming();
    }

    // The read point from the timing the server last gave, moved on by the
    // time since.
    int64_t readFromTiming() const {
        const pa_timing_info* ti = pa_stream_get_timing_info(stream_);
        if (!ti || ti->read_index_corrupt)
            return played();
        const int64_t age = int64_t(pa_timeval_age(&ti->timestamp));
        return streamBase_ + ti->read_index / kFrameBytes + age * rate_ / 1000000;
    }

    // Where an overwrite may begin, given the read point: ahead of all that
    // the sink may have taken by the time the write arrives (overwrite.h).
    int64_t cutPoint(int64_t read) const {
        const int64_t near = read + margin();
        const pa_timing_info* ti = stream_ ? pa_stream_get_timing_info(stream_) : nullptr;
        if (!ti || ti->read_index_corrupt || quitting)
            return near;
        const int64_t ahead = int64_t(ti->sink_usec) * rate_ / 1000000;
        const int64_t block = int64_t(ti->configured_sink_usec) * rate_ / 1000000;
        if (pipewire_ || block <= 0) // its graph takes a cycle at a time
            return std::max(near, read - ahead + block + framesOf(kSlackMs));
        const auto delivery = std::chrono::duration_cast<std::chrono::microseconds>(
            delivery_.expected(DeliveryWatch::Clock::now()));
        const int64_t taken = sinkReadBy(read, ahead, block, int64_t(delivery.count()) * rate_ / 1000000);
        return std::max(near, taken + int64_t(kCutSlackUs) * rate_ / 1000000);
    }

    // What the sink has played out: it holds what it read for its own
    // latency, and a stream that leaves is rewound out of that part, so a
    // fade that was only read would never be heard.
    int64_t heardPoint() {
        const int64_t read = readPoint();
        const pa_timing_info* ti = streaming.load() ? pa_stream_get_timing_info(stream_) : nullptr;
        if (!ti || ti->read_index_corrupt)
            return read;
        return read - int64_t(ti->sink_usec) * rate_ / 1000000;
    }

    void notePlayed() {
        pa_usec_t us = 0;
        if (!stream_ || pa_stream_get_time(stream_, &us) < 0)
            return;
        played_.store(streamBase_ + int64_t(us) * rate_ / 1000000, std::memory_order_release);
        playedAt_.store(nowNs(), std::memory_order_release);
    }

    // Renders n frames at the mixer's position into the stream, placed by
    // absolute index so that it lands right after an overwrite too.
    void write(int64_t n) {
        place(mixer_.position() - streamBase_, n,
              [this](float* data, int frames) { mixer_.render(data, frames); });
    }

    // Silence in place of n frames from the mixer's position; the mixer stays.
    void writeSilence(int64_t n) {
        place(mixer_.position() - streamBase_, n,
              [](float* data, int frames) { std::memset(data, 0, size_t(frames) * kFrameBytes); });
    }

    // Fills n frames of the server's memory from stream index `at` on, a
    // block at a time; stops at the first refusal.
    template <typename Fill> void place(int64_t at, int64_t n, Fill fill) {
        queuedTo_ = std::max(queuedTo_, streamBase_ + at + n);
        while (n > 0) {
            void* data = nullptr;
            size_t bytes = size_t(std::min<int64_t>(n, kMaxWriteFrames)) * kFrameBytes;
            if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || !data)
                return;
            const int frames = int(std::min<int64_t>(n, int64_t(bytes / kFrameBytes)));
            if (frames <= 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            fill(static_cast<float*>(data), frames);
            if (pa_stream_write(stream_, data, size_t(frames) * kFrameBytes, nullptr, at * kFrameBytes,
                                PA_SEEK_ABSOLUTE) < 0)
                return;
            n -= frames;
            at += frames;
        }
    }

    // ---- the connection ----

    // ---- called with the lock held, on the control thread ----

    void connect() {
        if (context_)
            return; // connecting, or connected
        context_ = pa_context_new(api_, "Sonivara");
        if (!context_) {
            events_.report({SinkEvent::Lost});
            return;
        }
        pa_context_set_state_callback(context_, &Pulse::onContextState, this);
        // NOFAIL waits for a server that announces itself on the session bus;
        // the playout's retries cover every other way a server comes back.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFAIL, nullptr) < 0) {
            dropContext();
            events_.report({SinkEvent::Lost});
        }
    }

    void dropContext() {
        if (!context_)
            return;
        closeStream();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        serverKnown_ = false;
        connected.store(false);
    }

    static void onContextState(pa_context* c, void* self) {
        auto* p = static_cast<Pulse*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            p->connected.store(true);
            p->pipewire_ = false;
            // The stream's latency depends on which server this is, so a
            // stream waits for the answer.
            p->serverKnown_ = false;
            if (pa_operation* op = pa_context_get_server_info(c, &Pulse::onServerInfo, p)) {
                pa_operation_unref(op);
            } else {
                p->serverKnown_ = true;
                p->events_.report({SinkEvent::Connected});
            }
            p->watchSink();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            p->dropContext();
            p->events_.report({SinkEvent::Lost});
            break;
        default:
            break;
        }
        pa_threaded_mainloop_signal(p->loop_, 0);
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* p = static_cast<Pulse*>(self);
        p->pipewire_ = info && info->server_name && std::strstr(info->server_name, "PipeWire");
        p->serverKnown_ = true;
        p->events_.report({SinkEvent::Connected});
    }

    // ---- the sink's rate ----

    // The stream is opened at the rate of the sink it goes to, so that the
    // server never converts: the output learns that rate when it connects,
    // again whenever a sink or the default changes, and from the sink a
    // stream really went to; it takes it on at rest.
    void watchSink() {
        pa_context_set_subscribe_callback(context_, &Pulse::onServerEvent, this);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr))
            pa_operation_unref(op);
        askSinkRate();
    }

    // A new stream goes to the sink this client was told to use, else to
    // the server's default.
    void askSinkRate() {
        const char* named = std::getenv("PULSE_SINK");
        const char* sink = named && *named ? named : "@DEFAULT_SINK@";
        if (pa_operation* op = pa_context_get_sink_info_by_name(context_, sink, &Pulse::onSinkInfo, this))
            pa_operation_unref(op);
    }

    static void onServerEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
        static_cast<Pulse*>(self)->askSinkRate();
    }

    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
        if (eol || !info)
            return;
        auto* p = static_cast<Pulse*>(self);
        const int rate = int(info->sample_spec.rate);
        if (rate != p->sinkRate_) {
            p->sinkRate_ = rate;
            p->events_.report({SinkEvent::Rate, 0, rate}); // taken on at rest
        }
    }

    // ---- the stream ----

    bool openStream(int rate, uint64_t id) {
        closeStream();
        if (!context_ || !connected.load() || !serverKnown_)
            return false;
        rate_ = rate;
        streamId_ = id;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), uint8_t(kChannels)};
        stream_ = pa_stream_new(context_, "Sonivara", &sampleFormat, nullptr);
        if (!stream_)
            return false;
        pa_stream_set_state_callback(stream_, &Pulse::onStreamState, this);
        pa_stream_set_write_callback(stream_, &Pulse::onWrite, this);
        pa_stream_set_underflow_callback(stream_, &Pulse::onUnderflow, this);
        // Without early requests or latency adjustment the server gives the
        // sink what the queue holds beyond two requests; the request is
        // chosen to leave it the latency asked.
        const int64_t queue = framesOf(options_.bufferMs);
        const int64_t latency = std::min(framesOf(sinkLatencyMs()), queue / 2);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(queue * kFrameBytes);
        attr.prebuf = uint32_t(latency * kFrameBytes);
        attr.minreq = uint32_t((queue - latency) / 2 * kFrameBytes);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            closeStream();
            return false;
        }
        return true;
    }

    void closeStream() {
        if (!stream_)
            return;
        const int64_t heard = played();
        const bool was = streaming.exchange(false);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        if (was) {
            // What was queued was never heard: the playout goes on from what was.
            mixer_.rewindTo(heard);
        }
        lastCut_ = -1;
    }

    // ---- called on the mainloop's thread ----

    void lostStream() {
        closeStream();
        events_.report({SinkEvent::Closed, streamId_});
    }

    static void onStreamState(pa_stream* s, void* self) {
        auto* p = static_cast<Pulse*>(self);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY: {
            // A new stream begins with silence. When its first data ends the
            // underrun it was born in, PulseAudio rewinds the sink by all it
            // holds to start it at once, but the new input has less history
            // than that, and the difference is cut from the front of what
            // the stream was given: without the lead it was the first
            // milliseconds of the sound, fade in and all. The sink's own
            // latency is not lead enough: with 3 ms, each of ten first
            // starts on a sink that nothing else played to lost what came
            // before the stream's 10th millisecond on the monitor; with 10 ms
            // none did. pipewire-pulse does not rewind, and starts the
            // stream once its first request's worth has come: there the
            // lead would only hold the first sound back.
            const int64_t lead = p->pipewire_ ? 0 : p->framesOf(std::max(p->sinkLatencyMs(), kStreamLeadMs));
            p->streamBase_ = p->mixer_.position() - lead;
            p->queuedTo_ = p->streamBase_;
            p->place(0, lead,
                     [](float* data, int frames) { std::memset(data, 0, size_t(frames) * kFrameBytes); });
            p->played_.store(p->streamBase_);
            p->playedAt_.store(nowNs());
            if (const pa_buffer_attr* a = pa_stream_get_buffer_attr(s))
                p->bufferFrames.store(int(a->tlength / kFrameBytes));
            // The server may have routed the stream elsewhere than asked.
            if (pa_operation* op = pa_context_get_sink_info_by_index(
                    p->context_, pa_stream_get_device_index(s), &Pulse::onSinkInfo, p))
                pa_operation_unref(op);
            p->streaming.store(true, std::memory_order_release);
            p->fill(true);
            p->events_.report({SinkEvent::Ready, p->streamId_});
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            p->lostStream();
            break;
        default:
            break;
        }
        pa_threaded_mainloop_signal(p->loop_, 0);
    }

    static void onWrite(pa_stream*, size_t, void* self) { static_cast<Pulse*>(self)->fill(true); }

    static void onUnderflow(pa_stream*, void* self) {
        auto* p = static_cast<Pulse*>(self);
        if (p->streaming.load())
            p->mixer_.countGlitch();
    }

    static void onTimingUpdated(pa_stream*, int, void* self) {
        auto* p = static_cast<Pulse*>(self);
        p->updated_ = true;
        pa_threaded_mainloop_signal(p->loop_, 0);
    }

    const Options options_;
    Mixer& mixer_;
    SinkEvents& events_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int rate_ = Playout::kRate; // the stream's
    uint64_t streamId_ = 0;
    int sinkRate_ = 0; // as the server last said
    bool pipewire_ = false;
    bool serverKnown_ = false;
    bool updated_ = false;
    // Commands wait on the mixer's queue for an overwrite to place them;
    // until then nothing is written.
    bool cutPending_ = false;
    bool cutDone_ = false;   // the server answered the overwrite's question
    int64_t streamBase_ = 0; // the mixer's frame at the stream's index 0
    int64_t queuedTo_ = 0;   // the mixer's frame up to which the stream has been written
    int64_t lastCut_ = -1;
    DeliveryWatch delivery_;                   // how long overwrites lately took to arrive
    DeliveryWatch::Clock::time_point cutSent_; // the last overwrite's
    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> playedAt_{0};
};

PulseSink::PulseSink() : PulseSink(Options{}) {}

PulseSink::PulseSink(Options options) : options_(options) {
    options_.bufferMs = std::clamp(options_.bufferMs, 5, 350);
    options_.latencyMs = std::clamp(options_.latencyMs, 0, options_.bufferMs / 2);
    options_.marginMs = std::clamp(options_.marginMs, 0, 40);
}

PulseSink::~PulseSink() = default;

void PulseSink::attached() {
    pulse_ = std::make_unique<Pulse>(options_, *mixer_, *events_);
}

double PulseSink::rewindSeconds() const {
    return kRewindSeconds;
}

PulseSink::Probe PulseSink::probe(std::chrono::milliseconds timeout) {
    struct State {
        Probe result;
        bool over = false;
    } state;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Sonivara");
    if (context) {
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* data) {
                auto* st = static_cast<State*>(data);
                switch (pa_context_get_state(c)) {
                case PA_CONTEXT_READY: {
                    st->result.answers = true;
                    const auto onInfo = [](pa_context*, const pa_server_info* info, void* d) {
                        auto* s = static_cast<State*>(d);
                        s->result.pipeWire =
                            info && info->server_name && std::strstr(info->server_name, "PipeWire");
                        s->over = true;
                    };
                    pa_operation* op = pa_context_get_server_info(c, onInfo, st);
                    if (op)
                        pa_operation_unref(op);
                    else
                        st->over = true;
                    break;
                }
                case PA_CONTEXT_FAILED:
                case PA_CONTEXT_TERMINATED:
                    st->over = true;
                    break;
                default:
                    break;
                }
            },
            &state);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            state.over = true;
        waitFor(
            timeout, [&] { return state.over; },
            [&](std::chrono::microseconds left) {
                return pa_mainloop_prepare(loop, int(left.count())) >= 0 && pa_mainloop_poll(loop) >= 0 &&
                       pa_mainloop_dispatch(loop) >= 0;
            });
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return state.result;
}

int PulseSink::bufferFrames() const {
    const int granted = pulse_ ? pulse_->bufferFrames.load() : 0;
    return granted > 0 ? granted : int(msToFrames(options_.bufferMs, Playout::kRate));
}

void PulseSink::connect() {
    std::lock_guard lock(*pulse_);
    pulse_->connect();
}

bool PulseSink::open(int rate, uint64_t stream) {
    std::lock_guard lock(*pulse_);
    return pulse_->openStream(rate, stream);
}

bool PulseSink::rest() {
    close();
    return false;
}

void PulseSink::close() {
    std::lock_guard lock(*pulse_);
    pulse_->closeStream();
}

int64_t PulseSink::place(const std::function<void()>& post) {
    std::lock_guard lock(*pulse_);
    return pulse_->placeCommands(post);
}

bool PulseSink::topUp() {
    if (!pulse_->heldBack.load())
        return false;
    std::lock_guard lock(*pulse_);
    pulse_->fill(false);
    return pulse_->heldBack.load();
}

void PulseSink::quitting() {
    std::lock_guard lock(*pulse_);
    pulse_->quitting = true;
}

Sink::Clock::duration PulseSink::endWatch() const {
    return std::clamp<Clock::duration>(std::chrono::milliseconds(options_.bufferMs / 4), kShortestEndWatch,
                                       kLongestEndWatch);
}

int64_t PulseSink::played() const {
    return pulse_->played();
}

int64_t PulseSink::heard() {
    std::lock_guard lock(*pulse_);
    return pulse_->heard();
}

} // namespace media
