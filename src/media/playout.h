#pragma once

#include "media/mixer.h"
#include "media/silentclock.h"
#include "media/sink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace media {

class Voice;

// A request waiting on the control thread, as the rule below sees it.
struct WaitingRequest {
    enum Kind { Start, Stop, Other } kind = Other;
    bool ready = false;              // a start: its first block is there
    std::chrono::nanoseconds age{0}; // since it was made
};

// How many of the waiting requests, from the front, go to the mixer now.
// They go in order, and a switch goes as one: a start waits for its first
// block (never longer than patience), and the stops just before it wait
// with it, so that the old sound fades out where the new one fades in and
// no silence opens between them. A stop with nothing behind it waits up to
// grace for the start of a switch, which a player makes right after it.
// Quitting, nothing waits.
size_t requestsDue(const std::vector<WaitingRequest>& waiting, std::chrono::nanoseconds patience,
                   std::chrono::nanoseconds grace, bool quitting);

// Where the players' sound goes: one stream that mixes whatever voices are
// playing, at the playout's rate (which every voice on it plays at), handed
// to a Sink that speaks the sound server's protocol. The playout holds every
// rule once, whatever the server: the requests, the mixer, when to connect
// and to try again, when to open a stream and when to let it rest, the rate
// (which changes only at rest), the silent clock while no stream takes the
// sound, and the last fade on quitting.
//
// Threads, besides the players' and the sink's own:
// - the control thread carries the players' requests to the mixer, acts on
//   the sink's events and reports ends. It alone posts mixer commands and
//   owns the state below; while no stream holds the mixer it also runs the
//   silent clock.
// - the decoding thread fills the voices' rings, so that nothing on the
//   real-time side waits for a decoder and no request waits for a file to
//   open.
//
// The program plays through PipeWireSink (PipeWire's own API) where PipeWire
// serves the desktop's sound, else through PulseSink (libpulse). Tests bring
// sinks of their own.
class Playout {
public:
    // The rate until a playout learns the rate of what it plays to.
    static constexpr int kRate = 48000;
    static constexpr int kChannels = Mixer::kChannels;

    // The rates it follows a sink to; a rate reported outside them is taken
    // for a misreading, and the playout keeps the rate it has.
    static constexpr bool isSinkRate(int rate) { return rate >= 8000 && rate <= 768000; }
    // A lost server is looked for again this often (and at every start).
    static constexpr std::chrono::milliseconds kRetryInterval{1000};
    // Quitting waits at most this long for the last fade to be heard.
    static constexpr std::chrono::milliseconds kQuitFadeLimit{300};
    // The stream rests this long after the last sound.
    static constexpr int kRestMs = 3000;
    // A stream that has not started playing this long after it was opened,
    // or that stopped playing for this long, is given up for the silent
    // clock, so that positions move on and ends come; the next start tries a
    // stream again.
    static constexpr std::chrono::seconds kStallPatience{2};

    // restMs: how long the stream stays open after the last sound; rate: the
    // rate until the sink tells its own.
    explicit Playout(std::unique_ptr<Sink> sink, int restMs = kRestMs, int rate = kRate);
    ~Playout();
    Playout(const Playout&) = delete;
    Playout& operator=(const Playout&) = delete;

    // The sound device, shared by every player of the process, on the sink
    // chooseOutput() picks for the servers that answer when it is made.
    static std::shared_ptr<Playout> device();

    // Any thread: frames per second of the playout's timeline and of every
    // voice started on it now. Voices are made at this rate; it changes
    // only while the playout holds no voice.
    int rate() const { return rate_.load(std::memory_order_acquire); }
    // Whether a sound server takes the sound now (else time passes on a clock).
    bool hasDevice() const { return connected_.load(std::memory_order_acquire); }
    // Whether a playback stream plays now (none at rest).
    bool streamOpen() const { return playing_.load(std::memory_order_acquire); }
    // Frames the listener has heard so far, on the playout's timeline.
    int64_t playedFrames() const;
    // Times a playing voice had nothing decoded in time or the device ran dry.
    int64_t glitches() const { return mixer_.glitches(); }
    // The sink, for tests and benchmarks that look at its kind.
    const Sink& sink() const { return *sink_; }

    // The players' side (any thread): a voice is heard from start() until
    // it ends or stop() fades it out.
    void start(std::shared_ptr<Voice> voice);
    void stop(const std::shared_ptr<Voice>& voice);
    // Called before every start: a lost server is looked for at once.
    void wake();
    // Waits until every request made so far has reached the mixer and the
    // ends it has mixed are reported.
    void sync();
    // Wakes the control thread at once.
    void kick();

    // The shortest time the playout's threads sleep while something waits:
    // the control thread while a start waits for its decoder or a sink
    // holds back its writes for a voice that runs dry, the decoding thread
    // between looks at full rings.
    static constexpr auto kControlTick = std::chrono::milliseconds(5);

private:
    using Clock = std::chrono::steady_clock;
    struct Request {
        enum Kind { Start, Stop, Sync } kind = Sync;
        std::shared_ptr<Voice> voice;
        uint64_t seq = 0;
        Clock::time_point posted;
    };
    class Events;

    void controlLoop();
    void decodeLoop();
    void post(Request r);
    void addToDecoder(const std::shared_ptr<Voice>& voice);
    // Lets the decoder drop the voices the control thread no longer holds.
    void keepDecoding();
    void stopThreads();
    void waitForLastFade();

    // ---- control thread ----
    void take(const SinkEvent& e, Clock::time_point now);
    // Posts one request's commands; true if the voice is now on the mixer.
    bool postCommands(const Request& r);
    // Returns whether a voice started on the mixer.
    bool apply(const std::vector<Request>& batch);
    // Sound is wanted: on a stream where the server is there, else on the clock.
    void soundWanted(Clock::time_point now);
    void rest();
    // After every round: what the time asks for (a retry, a stall given up,
    // the rest, the rate at rest, the sink's held-back writes, the clock);
    // returns when to look again without a request.
    Clock::time_point housekeeping(bool active, bool started, bool lookForServer);
    // The one place the rate changes: with no voice held, a stream open at
    // the old rate closed first, so that the next opens at exactly this one.
    void changeRate(int rate);
    void streamGone();
    void startClock();
    // How long the control thread may sleep while voices are held.
    Clock::duration activeWait(int64_t played) const;

    Mixer mixer_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<Events> events_;
    const int restMs_;
    const double rewindSeconds_;
    std::atomic<int> rate_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> playing_{false};
    // The mixer's frame from which the last requests were heard; the quit
    // waits for its fade.
    std::atomic<int64_t> lastCut_{-1};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable synced_;
    std::vector<Request> requests_;
    std::vector<SinkEvent> sinkEvents_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool quit_ = false;
    bool kicked_ = false;
    bool wakeAsked_ = false;
    std::thread control_;

    // The decoding thread's voices.
    std::mutex feedMutex_;
    std::condition_variable feedWake_;
    std::vector<std::shared_ptr<Voice>> feeding_;
    bool feedQuit_ = false;
    std::thread decoder_;

    // Control thread.
    struct Held {
        std::shared_ptr<Voice> voice;
        bool onMixer = false;
        uint64_t lastCommand = 0; // the mixer's count of commands after the last that names it
    };
    std::deque<Request> pending_;
    std::vector<Held> held_;
    SilentClock clock_;
    bool ticking_ = false;   // the clock keeps time (the mixer is ours)
    bool wantSound_ = false; // from the first start until the rest
    bool gaveUp_ = false;    // the stream failed: the next start or connection tries again
    bool resting_ = false;   // the stream is open but idle
    uint64_t stream_ = 0;    // the open stream's number; 0: none, the mixer is ours
    uint64_t streams_ = 0;   // streams opened so far
    int sinkRate_ = 0;       // the server's, once it said
    Clock::time_point lastSound_{};
    Clock::time_point retryAt_{};
    Clock::time_point stallAt_ = Clock::time_point::max();
    Clock::time_point nextTick_ = Clock::time_point::max();
};

} // namespace media
