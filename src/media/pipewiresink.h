#pragma once

#include "media/sink.h"

#include <chrono>
#include <memory>

namespace media {

// PipeWire's own API, where PipeWire serves the desktop's sound. One playback
// stream in float stereo at the playout's rate, asking the graph for a short
// cycle. The graph calls the stream once per cycle for exactly the frames of
// that cycle, and those are mixed there and then from the voices' rings:
// nothing is queued ahead, so a start or a stop is heard from the next cycle
// on and needs no rewind.
//
// Threads:
// - PipeWire's loop thread runs the connection and the stream's state. It
//   holds the loop's lock while it does; the control thread takes that lock
//   before it touches the connection or the stream.
// - PipeWire's data thread (real-time where the system grants it) calls the
//   stream's process callback, which only mixes: no lock, no allocation, no
//   system call. Destroying the stream takes it off that thread, which is
//   how the mixer goes back to the playout.
//
// At rest the stream stays linked but inactive: the graph no longer runs it
// (no CPU, and the sink may suspend), and the next start only wakes it, where
// a new stream waits for the session manager to link it.
class PipeWireSink : public Sink {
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
    };

    PipeWireSink();
    explicit PipeWireSink(Options options);
    ~PipeWireSink() override;

    struct Probe {
        bool answers = false;   // PipeWire runs for this user
        bool audioSink = false; // and its graph has an audio sink
    };
    // Asks PipeWire once, on a connection of its own that it closes again,
    // waiting at most timeout. Any thread.
    static Probe probe(std::chrono::milliseconds timeout);

    void connect() override;
    bool open(int rate, uint64_t stream) override;
    bool rest() override;
    void close() override;
    Clock::duration endWatch() const override;
    int64_t heard() override;

private:
    void attached() override;

    class Graph;
    std::unique_ptr<Graph> graph_;
    Options options_;
};

} // namespace media
