#pragma once

#include "media/audiooutput.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace media {

// The sound server through PipeWire's own API, where PipeWire serves the
// desktop's sound. One playback stream in float stereo at the output's rate,
// asking the graph for a short cycle. The graph calls the stream once per
// cycle for exactly the frames of that cycle, and those are mixed there and
// then from the voices' rings: nothing is queued ahead, so a start or a stop
// is heard from the next cycle on and needs no rewind.
//
// Threads, besides the players' and the base class's own:
// - PipeWire's loop thread runs the connection, the stream's state, the
//   retries and, while no stream plays, the silent clock. It holds the loop's
//   lock while it does; every other thread takes that lock before it touches
//   the connection or the stream.
// - PipeWire's data thread (real-time where the system grants it) calls the
//   stream's process callback, which only mixes: no lock, no allocation, no
//   system call. The mixer belongs to it while a stream is open, and to the
//   clock otherwise; the loop thread hands it over by stopping the clock
//   before it opens a stream and by destroying the stream before it starts
//   the clock.
//
// Like the libpulse output it keeps time on a SilentClock while there is no
// server, connects again by itself when the server comes back after any time
// away, and sets its stream inactive a few seconds after the last sound, so
// that at rest the graph does not run it and it uses no CPU.
class PipeWireOutput : public AudioOutput {
public:
    struct Options {
        // The cycle the stream asks the graph for, in frames at 48 kHz (the
        // graph runs at the shortest cycle any of its streams asks for); at
        // another rate, the power of two of frames that lasts at least as long.
        // Measured on a private PipeWire with two CPU-bound processes beside
        // it (load 13): 256 frames switched in 8.3 ms (median) and played 60 s
        // of sine without a gap; 128 switched in 5.6 ms but the graph then
        // broke the sine 80 times in 60 s; 512 and more gained nothing where
        // another stream already asks for 256, as pipewire-pulse's do.
        int quantumFrames = 256;
        // The stream rests this long after the last sound.
        int restMs = kRestMs;
    };

    PipeWireOutput();
    explicit PipeWireOutput(Options options);
    ~PipeWireOutput() override;

    struct Probe {
        bool answers = false;   // PipeWire runs for this user
        bool audioSink = false; // and its graph has an audio sink
    };
    // Asks PipeWire once, on a connection of its own that it closes again,
    // waiting at most timeout. Any thread.
    static Probe probe(std::chrono::milliseconds timeout);

    void wake() override;

    bool hasDevice() const override;
    bool streamOpen() const override;

protected:
    void apply(const std::vector<Request>& batch) override;
    Clock::time_point housekeeping(bool voicesActive) override;
    Clock::duration longestControlWait() const override;

private:
    class Graph;
    std::unique_ptr<Graph> graph_;
    Options options_;
    Clock::time_point lastSound_;
};

} // namespace media
