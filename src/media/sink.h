#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace media {

class Mixer;

// What a sink tells its playout. A sink reports from any of its threads;
// report() only queues the event and wakes the playout's control thread,
// which alone acts on it, so that the control thread owns all of the
// playout's state and is the only one that posts commands to the mixer.
struct SinkEvent {
    enum Kind {
        Connected, // the server is there and a stream may be opened
        Lost,      // the server went; any stream with it (see Closed)
        Ready,     // the stream plays: the sink's thread takes the sound
        Paused,    // the stream no longer plays, though it is still open
        Closed,    // the sink closed the stream itself; it no longer touches the mixer
        Rate,      // the rate the server's sink plays at
    } kind = Connected;
    // Ready, Paused, Closed: the stream, as open() numbered it; an event of
    // an older stream is stale.
    uint64_t stream = 0;
    int rate = 0; // Rate
};

class SinkEvents {
public:
    virtual void report(SinkEvent event) = 0;

protected:
    ~SinkEvents() = default;
};

// Where a playout's sound goes: only what differs between sound servers.
// The playout decides when to connect, open, rest and close, keeps time
// while no stream takes the sound, and carries the players' requests to the
// mixer; a sink only speaks its server's protocol.
//
// The mixer belongs to the sink's own thread from open() until the stream
// is closed (by close() or rest() returning false, or by the sink, which
// then reports Closed); the rest of the time it belongs to the playout. A
// sink that pulls (its server asks for each block) calls mixer.render() from
// its callback; one that is pushed (it writes ahead into the server's queue)
// also rewinds the mixer to overwrite that queue when commands come, in
// place().
//
// Every call below but quitting(), played() and heard() comes from the
// playout's control thread, after attach() and before the sink is destroyed.
class Sink {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Sink() = default;

    // Called once by the playout, before its control thread starts; events
    // may follow at once.
    void attach(Mixer& mixer, SinkEvents& events) {
        mixer_ = &mixer;
        events_ = &events;
        attached();
    }
    // How far back a switch may rewrite what the sink already took, in
    // seconds: 0 for a sink that pulls.
    virtual double rewindSeconds() const { return 0; }

    // Looks for the server; does nothing while connected or connecting.
    // Connected follows when it answers, Lost when it does not.
    virtual void connect() = 0;
    // Opens a stream at rate, numbered stream for its events, or wakes a
    // resting one at that rate. Ready follows once it plays. Returns false
    // if no stream could be made (the mixer stays the playout's).
    virtual bool open(int rate, uint64_t stream) = 0;
    // No sound is wanted for a while: true if the stream stays open (idle,
    // to be woken by open()), false if it is closed.
    virtual bool rest() = 0;
    // Closes the stream, if any; no Closed follows.
    virtual void close() = 0;

    // Posts the commands by calling post, and has them heard as early as
    // the sink can. Returns the mixer's frame from which they are heard.
    virtual int64_t place(const std::function<void()>& post);
    // Called every round of the control thread while sound is wanted: a
    // pushed sink writes what it held back for a voice that had run dry.
    // Returns true while it still holds back, to be called again soon.
    virtual bool topUp() { return false; }
    // Any thread, before the playout's threads stop: the last cut is placed
    // where even a slow server has not read yet, since the quit waits for
    // it to be heard.
    virtual void quitting() {}
    // The longest the control thread sleeps while this sink's stream plays
    // and no end it knows of is due: at least this often it looks for ends
    // the mixer has passed and for voices it has let go of. A pushed sink
    // that mixes ahead of what is heard keeps it under half that lead.
    virtual Clock::duration endWatch() const = 0;

    // Any thread, while a stream plays: frames heard so far, on the mixer's
    // timeline (a sink that pulls hears what it mixed).
    virtual int64_t played() const;
    // The quit's thread, the control thread stopped: the mixer's frame up
    // to which the sound has surely left the sink; INT64_MAX where nothing
    // more will be heard.
    virtual int64_t heard() = 0;

    // A probe's wait, the same for every server: runs the probe's own loop
    // through step(left), each time for at most what is left of timeout,
    // until done(), the time is up, or step() fails.
    template <typename Done, typename Step>
    static void waitFor(std::chrono::milliseconds timeout, Done done, Step step) {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !step(left))
                return;
        }
    }

protected:
    // mixer_ and events_ are set from here on.
    virtual void attached() {}

    Mixer* mixer_ = nullptr;
    SinkEvents* events_ = nullptr;
};

} // namespace media
