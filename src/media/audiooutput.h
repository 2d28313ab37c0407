#pragma once

#include "media/spsc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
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

// The real-time side of an output: mixes the playing voices into blocks on
// the output's timeline (frame numbers from the output's start). It takes no
// lock and allocates nothing; voices reach it through a command queue. It
// can go back on the timeline to mix again what the device has not played
// yet, which is how a switch overwrites queued sound instead of waiting for
// it to drain.
//
// One thread at a time mixes; whoever mixes also takes the commands.
class Mixer {
public:
    static constexpr int kMaxVoices = 128;

    // rewindFrames: how far back rewindTo() may go.
    explicit Mixer(int64_t rewindFrames);
    // Only while it holds no voice (the output changes its rate at rest).
    void setRewindFrames(int64_t frames) {
        rewindFrames_.store(std::max<int64_t>(frames, 0), std::memory_order_relaxed);
    }

    struct Command {
        enum Kind { Add, Stop } kind = Add;
        Voice* voice = nullptr;
    };
    // The producer side (one thread): posted() counts what it posted.
    bool post(Command command);
    uint64_t posted() const { return posted_; }
    // Any thread: how many commands the mixer has taken so far.
    uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

    // The mixing side.
    int64_t position() const { return position_; }
    // Goes back to frame (not before position() - rewindFrames) and takes
    // the commands there, so that what follows is mixed anew.
    void rewindTo(int64_t frame);
    // How many frames could be mixed now without a voice running dry.
    int64_t ready(int64_t want);
    // Mixes frames stereo frames into out and moves on. A voice that runs
    // dry waits (later frames are heard later) and counts as a glitch.
    void render(float* out, int frames);
    // Lets go of every voice (the output stops for good).
    void releaseAll();

    // Any thread.
    int64_t mixedFrames() const { return mixed_.load(std::memory_order_acquire); }
    int64_t glitches() const { return glitches_.load(std::memory_order_relaxed); }
    void countGlitch() { glitches_.fetch_add(1, std::memory_order_relaxed); }

private:
    void takeCommands();
    void mixVoice(Voice& v, float* out, int frames);
    void releaseFinished();

    std::atomic<int64_t> rewindFrames_;
    SpscQueue<Command, 1024> commands_;
    Voice* voices_[kMaxVoices] = {};
    int count_ = 0;
    int64_t position_ = 0;
    std::atomic<int64_t> mixed_{0};
    std::atomic<int64_t> glitches_{0};
    uint64_t posted_ = 0;
    std::atomic<uint64_t> taken_{0};
};

// Where the players' sound goes: one stream that mixes whatever voices are
// playing, at the output's rate (which every voice on it plays at). Each
// output decodes on a thread of its own, and a control thread carries the
// players' requests to the mixer and reports ends, so that nothing on the
// GUI thread can starve the sound, nothing on the real-time side waits for a
// decoder, and no request waits for a file to open.
//
// The program plays on PipeWireOutput (PipeWire's own API) where PipeWire
// serves the desktop's sound, else on DeviceOutput (libpulse); each keeps
// time on a SilentClock while its server is missing. Tests bring an output of
// their own that records what would have been heard.
class AudioOutput {
public:
    // The rate until an output learns the rate of what it plays to.
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // Rules every output of a sound server keeps alike.
    // The rates it follows a sink to; a rate reported outside them is taken
    // for a misreading, and the output keeps the rate it has.
    static constexpr bool isSinkRate(int rate) { return rate >= 8000 && rate <= 768000; }
    // A lost server is looked for again this often (and at every start).
    static constexpr std::chrono::milliseconds kRetryInterval{1000};
    // Quitting waits at most this long for the last fade to be heard.
    static constexpr std::chrono::milliseconds kQuitFadeLimit{300};
    // The stream rests this long after the last sound.
    static constexpr int kRestMs = 3000;

    virtual ~AudioOutput();

    // Any thread: frames per second of the output's timeline and of every
    // voice started on it now. Voices are made at this rate; it changes
    // only while the output holds no voice.
    int rate() const { return rate_.load(std::memory_order_acquire); }

    // The sound device, shared by every player of the process, of the kind
    // chooseOutput() picks for the servers that answer when it is made. It
    // keeps time like a silent clock while there is no server or it is lost.
    static std::shared_ptr<AudioOutput> device();

    // Whether a sound server takes the sound now (else time passes on a clock).
    virtual bool hasDevice() const { return false; }
    // Whether a playback stream is open now (none at rest).
    virtual bool streamOpen() const { return false; }

    // Frames the listener has heard so far, on the output's timeline.
    virtual int64_t playedFrames() const { return mixer_.mixedFrames(); }
    // Times a playing voice had nothing decoded in time or the device ran dry.
    int64_t glitches() const { return mixer_.glitches(); }

    // The players' side (any thread): a voice is heard from start() until
    // it ends or stop() fades it out.
    void start(std::shared_ptr<Voice> voice);
    void stop(const std::shared_ptr<Voice>& voice);
    // Called before every start: a lost device is tried again.
    virtual void wake() {}

protected:
    using Clock = std::chrono::steady_clock;
    struct Request {
        enum Kind { Start, Stop, Sync } kind = Sync;
        std::shared_ptr<Voice> voice;
        uint64_t seq = 0;
        Clock::time_point posted;
    };

    // rewindFrames: how far back a switch may overwrite, counted at rate;
    // the same span of time at any later rate.
    explicit AudioOutput(int64_t rewindFrames = 0, int rate = kRate);

    // A concrete output sets the rate of the sink it is about to play to,
    // only while it holds no voice (at rest, before its stream opens), so
    // that the stream opens at exactly that rate and nothing converts again.
    void setRate(int rate);
    // The control thread, when the first voice after a rest was made at
    // another rate than the output's (a player read the rate just before the
    // output changed it): the voice's rate is taken back, as nothing else
    // plays. A device closes a stream that is open at rest first.
    virtual void adoptRate(int rate) { setRate(rate); }

    // Starts the control thread; the most derived class calls it once it is
    // whole, and stopControl() first thing in its destructor.
    void startControl();
    void stopControl();

    // The control thread hands a batch of requests, in order, to the
    // mixer. The base posts them as commands (heard from the mixer's
    // position on); the device overwrites its queued sound with them.
    virtual void apply(const std::vector<Request>& batch);
    // Posts one request's commands; true if the voice is now on the mixer.
    bool postCommands(const Request& r);
    // Called by the control thread after every round; returns when it wants
    // to be called again without a request (Clock::time_point::max(): not).
    virtual Clock::time_point housekeeping(bool voicesActive);
    // How long the control thread may sleep while voices play and no end is
    // due: it looks at least this often for an end the mixer has reached
    // and for voices it has let go of. An end must be seen before it is
    // heard; the decoding thread wakes it when it finds one, and it then
    // sleeps until that end is due. Each look wakes the process.
    virtual Clock::duration longestControlWait() const;
    // The shortest time the output's threads sleep while something waits:
    // the control thread while a start waits for its decoder or a device
    // holds back its writes for a voice that runs dry, the decoding thread
    // between looks at full rings.
    static constexpr auto kControlTick = std::chrono::milliseconds(5);

    // Wakes the control thread at once.
    void kick();
    // Waits until every request made so far has reached the mixer and the
    // ends it has mixed are reported.
    void sync();

    Mixer mixer_;

private:
    std::atomic<int> rate_;
    const double rewindSeconds_;

    void controlLoop();
    // How long the control thread may sleep while voices are held.
    Clock::duration activeWait(int64_t played) const;
    void decodeLoop();
    void post(Request r);
    void addToDecoder(const std::shared_ptr<Voice>& voice);
    // Lets the decoder drop the voices the control thread no longer holds.
    void keepDecoding();

    struct Held {
        std::shared_ptr<Voice> voice;
        bool onMixer = false;
        uint64_t lastCommand = 0; // the mixer's count of commands after the last that names it
    };

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable synced_;
    std::vector<Request> requests_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool quit_ = false;
    bool kicked_ = false;
    std::thread control_;

    // The decoding thread's voices.
    std::mutex feedMutex_;
    std::condition_variable feedWake_;
    std::vector<std::shared_ptr<Voice>> feeding_;
    bool feedQuit_ = false;
    std::thread decoder_;

    // Control thread.
    std::deque<Request> pending_;
    std::vector<Held> held_;
};

} // namespace media
