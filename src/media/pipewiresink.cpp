#include "media/pipewiresink.h"

#include "media/mixer.h"
#include "media/playout.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/dict.h>
#include <thread>
#include <vector>

namespace media {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrameBytes = Mixer::kChannels * sizeof(float);
// While the graph plays the stream, the control thread has nothing to look
// for between the ends the decoding thread tells it of, only voices the
// mixer has let go of: it wakes twice a second. Each wake-up costs about
// 25 µs on a shared machine; every 100 ms that was 15 ms of CPU a minute.
constexpr auto kEndWatch = 500ms;

// The configuration PipeWire's clients read. Before 0.3.81 the one that makes
// the data thread real-time was a file of its own; since then the default
// does it and the old name is only a deprecated alias that warns.
const char* clientConfig() {
    int major = 0, minor = 0, micro = 0;
    if (std::sscanf(pw_get_library_version(), "%d.%d.%d", &major, &minor, &micro) != 3)
        return "client.conf";
    const bool old = major == 0 && (minor < 3 || (minor == 3 && micro < 81));
    return old ? "client-rt.conf" : "client.conf";
}

// PipeWire's interface calls are C macros that cast inside; they are called
// through these, so that the rest of the file stays free of C casts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void listen(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
    pw_core_add_listener(core, hook, events, data);
}
void listen(pw_registry* registry, spa_hook* hook, const pw_registry_events* events, void* data) {
    pw_registry_add_listener(registry, hook, events, data);
}
void listen(pw_metadata* metadata, spa_hook* hook, const pw_metadata_events* events, void* data) {
    pw_metadata_add_listener(metadata, hook, events, data);
}
pw_registry* registryOf(pw_core* core) {
    return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
}
int roundTrip(pw_core* core, int seq) {
    return pw_core_sync(core, PW_ID_CORE, seq);
}
void enter(pw_loop* loop) {
    pw_loop_enter(loop);
}
void iterate(pw_loop* loop, int timeoutMs) {
    pw_loop_iterate(loop, timeoutMs);
}
void leave(pw_loop* loop) {
    pw_loop_leave(loop);
}
pw_metadata* bindMetadata(pw_registry* registry, uint32_t id) {
    return static_cast<pw_metadata*>(
        pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
}
#pragma GCC diagnostic pop

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        pw_init(nullptr, nullptr);
        // PipeWire logs to standard error, also where its client
        // configuration is missing (no PipeWire installed beside the
        // library): a start says nothing unless someone asked PipeWire to.
        if (!std::getenv("PIPEWIRE_DEBUG"))
            pw_log_set_level(SPA_LOG_LEVEL_NONE);
    });
}

bool isAudioSink(const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
        return false;
    const char* kind = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    return kind && std::strcmp(kind, "Audio/Sink") == 0;
}

} // namespace

// Everything that touches PipeWire. See the header for who runs what.
class PipeWireSink::Graph {
public:
    explicit Graph(Options options) : options_(options) {
        initOnce();
        loop_ = pw_thread_loop_new("sound output", nullptr);
        if (!loop_)
            return;
        pw_loop* loop = pw_thread_loop_get_loop(loop_);
        context_ = pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, clientConfig(), nullptr), 0);
        lost_ = pw_loop_add_event(loop, &Graph::onLost, this);
        streamLost_ = pw_loop_add_event(loop, &Graph::onStreamLost, this);
        if (pw_thread_loop_start(loop_) < 0)
            destroyLoop();
    }

    ~Graph() {
        if (!loop_)
            return;
        {
            std::lock_guard lock(*this);
            disconnect();
        }
        pw_thread_loop_stop(loop_);
        destroyLoop();
    }

    // The loop's lock, for std::lock_guard and std::unique_lock. Never taken
    // on the loop's own thread: its callbacks already hold it.
    void lock() {
        if (loop_)
            pw_thread_loop_lock(loop_);
    }
    void unlock() {
        if (loop_)
            pw_thread_loop_unlock(loop_);
    }

    void attach(Mixer& mixer, SinkEvents& events) {
        mixer_ = &mixer;
        events_ = &events;
    }

    // Any thread: the stream plays.
    std::atomic<bool> streaming{false};

    // ---- called with the lock held ----

    void connect() {
        if (core_)
            return;
        if (context_)
            core_ = pw_context_connect(context_, nullptr, 0);
        if (!core_) {
            events_->report({SinkEvent::Lost});
            return;
        }
        listen(core_, &coreListener_, &kCoreEvents, this);
        registry_ = registryOf(core_);
        if (registry_)
            listen(registry_, &registryListener_, &kRegistryEvents, this);
        // Two round trips: the first lists the graph's objects, the second
        // brings the settings of the metadata bound while listing.
        syncRounds_ = 2;
        syncSeq_ = roundTrip(core_, 0);
    }

    bool open(int rate, uint64_t id) {
        if (stream_ && resting_ && rate == rate_.load()) {
            if (pw_stream_set_active(stream_, true) >= 0) {
                resting_ = false;
                return true;
            }
        }
        closeStream();
        if (!core_ || !listed_)
            return false;
        openStream(rate, id);
        return stream_ != nullptr;
    }

    bool rest() {
        if (stream_ && streaming.load() && pw_stream_set_active(stream_, false) >= 0) {
            resting_ = true;
            return true;
        }
        closeStream();
        return false;
    }

    // Destroying the stream takes it off the data thread before it returns:
    // from then on the mixer is the playout's.
    void closeStream() {
        if (!stream_)
            return;
        spa_hook_remove(&streamListener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        resting_ = false;
        streaming.store(false);
    }

    // The quit's thread: what the sink surely has played. The graph plays
    // what a cycle mixed within the next one.
    int64_t heard() const {
        if (!streaming.load())
            return INT64_MAX;
        return mixer_->mixedFrames() - 2 * int64_t(cycleFrames(rate_.load()));
    }

private:
    void destroyLoop() {
        if (context_)
            pw_context_destroy(context_);
        context_ = nullptr;
        pw_loop* loop = pw_thread_loop_get_loop(loop_);
        for (spa_source** s : {&lost_, &streamLost_}) {
            if (*s)
                pw_loop_destroy_source(loop, *s);
            *s = nullptr;
        }
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }

    // ---- the connection ----

    void disconnect() {
        closeStream();
        if (settings_) {
            spa_hook_remove(&settingsListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(settings_));
            settings_ = nullptr;
        }
        if (registry_) {
            spa_hook_remove(&registryListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
            registry_ = nullptr;
        }
        if (core_) {
            spa_hook_remove(&coreListener_);
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        listed_ = false;
    }

    static void onCoreDone(void* self, uint32_t id, int seq) {
        auto* g = static_cast<Graph*>(self);
        if (id != PW_ID_CORE || seq != g->syncSeq_ || g->syncRounds_ == 0)
            return;
        if (--g->syncRounds_ > 0) {
            g->syncSeq_ = roundTrip(g->core_, g->syncSeq_);
            return;
        }
        g->listed_ = true;
        g->reportRate();
        g->events_->report({SinkEvent::Connected});
    }

    static void onCoreError(void* self, uint32_t id, int, int res, const char*) {
        auto* g = static_cast<Graph*>(self);
        // The connection itself is gone; it is taken down outside the
        // callback of the object that goes.
        if (id == PW_ID_CORE && res == -EPIPE)
            pw_loop_signal_event(pw_thread_loop_get_loop(g->loop_), g->lost_);
    }

    static void onLost(void* self, uint64_t) {
        auto* g = static_cast<Graph*>(self);
        if (!g->core_)
            return;
        g->disconnect();
        g->events_->report({SinkEvent::Lost});
    }

    static void onGlobal(void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* g = static_cast<Graph*>(self);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !g->settings_) {
            const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
            if (name && std::strcmp(name, "settings") == 0) {
                g->settings_ = bindMetadata(g->registry_, id);
                if (g->settings_)
                    listen(g->settings_, &g->settingsListener_, &kMetadataEvents, g);
            }
        }
    }

    // The graph's rate: what it is forced to, else its default. The stream
    // plays at it, so that the graph converts nothing.
    static int onSetting(void* self, uint32_t subject, const char* key, const char*, const char* value) {
        auto* g = static_cast<Graph*>(self);
        if (subject != PW_ID_CORE || !key)
            return 0;
        const int rate = value ? std::atoi(value) : 0;
        if (std::strcmp(key, "clock.rate") == 0)
            g->defaultRate_ = rate;
        else if (std::strcmp(key, "clock.force-rate") == 0)
            g->forcedRate_ = rate;
        else
            return 0;
        if (g->listed_)
            g->reportRate();
        return 0;
    }

    void reportRate() {
        const int rate = forcedRate_ > 0 ? forcedRate_ : defaultRate_;
        if (rate > 0)
            events_->report({SinkEvent::Rate, 0, rate});
    }

    // ---- the stream ----

    // The cycle asked for, at the stream's rate. PipeWire rounds a graph's
    // quantum down to a power of two: the 256 frames of 48 kHz asked as
    // such at a graph of 44.1 kHz (235 frames) would run it at 128, half
    // the cycle, twice the wake-ups and half the time to meet each one. So
    // the cycle is asked in whole powers of two at the stream's own rate,
    // never shorter than the one meant.
    int cycleFrames(int rate) const {
        const int64_t frames = (int64_t(options_.quantumFrames) * rate + Playout::kRate - 1) / Playout::kRate;
        return int(std::bit_ceil(uint64_t(std::max<int64_t>(frames, 1))));
    }

    void openStream(int rate, uint64_t id) {
        char latency[32];
        std::snprintf(latency, sizeof latency, "%d/%d", cycleFrames(rate), rate);
        pw_properties* props =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                              PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_LATENCY, latency, nullptr);
        stream_ = pw_stream_new(core_, "Sonivara", props);
        if (!stream_)
            return;
        rate_.store(rate);
        streamId_ = id;
        pw_stream_add_listener(stream_, &streamListener_, &kStreamEvents, this);
        uint8_t buffer[512];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = uint32_t(rate);
        info.channels = uint32_t(Mixer::kChannels);
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                           PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
            closeStream();
    }

    static void onStreamState(void* self, pw_stream_state, pw_stream_state state, const char*) {
        auto* g = static_cast<Graph*>(self);
        switch (state) {
        case PW_STREAM_STATE_STREAMING:
            g->streaming.store(true);
            g->events_->report({SinkEvent::Ready, g->streamId_});
            break;
        case PW_STREAM_STATE_ERROR:
        case PW_STREAM_STATE_UNCONNECTED:
            g->streaming.store(false);
            pw_loop_signal_event(pw_thread_loop_get_loop(g->loop_), g->streamLost_);
            break;
        default:
            // Paused: the graph no longer runs it (its sink went, say), or
            // it rests.
            if (g->streaming.exchange(false))
                g->events_->report({SinkEvent::Paused, g->streamId_});
            break;
        }
    }

    static void onStreamLost(void* self, uint64_t) {
        auto* g = static_cast<Graph*>(self);
        if (!g->stream_ || g->streaming.load())
            return;
        g->closeStream();
        g->events_->report({SinkEvent::Closed, g->streamId_});
    }

    // The data thread: exactly the frames the cycle asks for, mixed straight
    // from the voices. A cycle that the graph runs without calling here is
    // not seen: on a loaded machine the graph drops such cycles from every
    // stream at once, and its clock cannot tell ours apart from those.
    static void onProcess(void* self) {
        auto* g = static_cast<Graph*>(self);
        pw_buffer* b = pw_stream_dequeue_buffer(g->stream_);
        if (!b) {
            g->mixer_->countGlitch();
            return;
        }
        spa_data& d = b->buffer->datas[0];
        uint32_t frames = d.data ? d.maxsize / kFrameBytes : 0;
        if (b->requested > 0)
            frames = uint32_t(std::min<uint64_t>(frames, b->requested));
        if (frames > 0)
            g->mixer_->render(static_cast<float*>(d.data), int(frames));
        d.chunk->offset = 0;
        d.chunk->stride = int32_t(kFrameBytes);
        d.chunk->size = frames * kFrameBytes;
        pw_stream_queue_buffer(g->stream_, b);
    }

    static constexpr pw_core_events kCoreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &Graph::onCoreDone;
        e.error = &Graph::onCoreError;
        return e;
    }();
    static constexpr pw_registry_events kRegistryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &Graph::onGlobal;
        return e;
    }();
    static constexpr pw_metadata_events kMetadataEvents = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = &Graph::onSetting;
        return e;
    }();
    static constexpr pw_stream_events kStreamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Graph::onStreamState;
        e.process = &Graph::onProcess;
        return e;
    }();

    const Options options_;
    Mixer* mixer_ = nullptr;
    SinkEvents* events_ = nullptr;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    pw_metadata* settings_ = nullptr;
    spa_hook settingsListener_{};
    pw_stream* stream_ = nullptr;
    spa_hook streamListener_{};
    spa_source* lost_ = nullptr;
    spa_source* streamLost_ = nullptr;
    std::atomic<int> rate_{Playout::kRate}; // the stream's
    uint64_t streamId_ = 0;
    bool listed_ = false;  // the connection's first full view of the graph is in
    bool resting_ = false; // the stream is linked but inactive
    int syncRounds_ = 0;
    int syncSeq_ = 0;
    int defaultRate_ = 0;
    int forcedRate_ = 0;
};

PipeWireSink::PipeWireSink() : PipeWireSink(Options{}) {}

PipeWireSink::PipeWireSink(Options options) : options_(options) {
    options_.quantumFrames = std::clamp(options_.quantumFrames, 32, 8192);
    graph_ = std::make_unique<Graph>(options_);
}

PipeWireSink::~PipeWireSink() = default;

PipeWireSink::Probe PipeWireSink::probe(std::chrono::milliseconds timeout) {
    initOnce();
    struct State {
        Probe result;
        int seq = -1;
        bool done = false;
        bool failed = false;
    } state;
    pw_main_loop* main = pw_main_loop_new(nullptr);
    if (!main)
        return {};
    pw_loop* loop = pw_main_loop_get_loop(main);
    pw_context* context =
        pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, clientConfig(), nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    pw_registry* registry = core ? registryOf(core) : nullptr;
    spa_hook coreListener{}, registryListener{};
    if (registry) {
        static constexpr pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = [](void* data, uint32_t id, int seq) {
                auto* st = static_cast<State*>(data);
                if (id == PW_ID_CORE && seq == st->seq)
                    st->done = true;
            };
            e.error = [](void* data, uint32_t id, int, int, const char*) {
                if (id == PW_ID_CORE)
                    static_cast<State*>(data)->failed = true;
            };
            return e;
        }();
        static constexpr pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                if (isAudioSink(type, props))
                    static_cast<State*>(data)->result.audioSink = true;
            };
            return e;
        }();
        listen(core, &coreListener, &coreEvents, &state);
        listen(registry, &registryListener, &registryEvents, &state);
        state.seq = roundTrip(core, 0);
        enter(loop);
        waitFor(
            timeout, [&] { return state.done || state.failed; },
            [&](std::chrono::microseconds left) {
                iterate(loop, int((left.count() + 999) / 1000));
                return true;
            });
        leave(loop);
        state.result.answers = state.done && !state.failed;
        spa_hook_remove(&registryListener);
        spa_hook_remove(&coreListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    if (core)
        pw_core_disconnect(core);
    if (context)
        pw_context_destroy(context);
    pw_main_loop_destroy(main);
    return state.result;
}

void PipeWireSink::attached() {
    graph_->attach(*mixer_, *events_);
}

void PipeWireSink::connect() {
    std::lock_guard lock(*graph_);
    graph_->connect();
}

bool PipeWireSink::open(int rate, uint64_t stream) {
    std::lock_guard lock(*graph_);
    return graph_->open(rate, stream);
}

bool PipeWireSink::rest() {
    std::lock_guard lock(*graph_);
    return graph_->rest();
}

void PipeWireSink::close() {
    std::lock_guard lock(*graph_);
    graph_->closeStream();
}

Sink::Clock::duration PipeWireSink::endWatch() const {
    return kEndWatch;
}

int64_t PipeWireSink::heard() {
    return graph_->heard();
}

} // namespace media
