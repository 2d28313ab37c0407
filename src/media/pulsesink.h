#pragma once

#include "media/sink.h"

#include <chrono>
#include <memory>

namespace media {

// The sound server through libpulse's asynchronous API (served by PulseAudio
// and by PipeWire's pipewire-pulse alike). One playback stream in float
// stereo with a deep buffer, so that a busy machine does not starve it. The
// sink is pushed: it writes ahead into the server's queue as the server asks,
// and a start or a stop does not wait for that queue to drain but overwrites
// it from just beyond what the server may already have taken.
//
// Its callbacks run on the mainloop's thread with the mainloop lock held; the
// control thread takes that lock before it touches the context or the
// stream, and the mixer is only used under it while a stream is open.
class PulseSink : public Sink {
public:
    struct Options {
        // The queue kept at the server. A switch overwrites it, so its length
        // costs no latency; it only decides how long a held-up process can
        // keep the sound going. 80 ms ran dry under heavy load, 250 ms did not.
        int bufferMs = 250;
        // How far ahead of what it plays the sink takes from the stream; a
        // switch lands beyond that, so it is what a switch waits for. 0
        // chooses by server: on pipewire-pulse it is also the graph's
        // cycle, which a shorter one would make the whole graph wake for.
        // The server asks for more once half of what lies beyond it has
        // been played, a few times a second rather than every few
        // milliseconds: each request wakes this process.
        int latencyMs = 0;
        // How far ahead of the server's read point an overwrite starts; 0
        // chooses by server (PipeWire reads a whole period at a time).
        int marginMs = 0;
    };

    PulseSink();
    explicit PulseSink(Options options);
    ~PulseSink() override;

    struct Probe {
        bool answers = false;  // a server speaks the PulseAudio protocol here
        bool pipeWire = false; // and it is PipeWire's pipewire-pulse
    };
    // Asks the server once, on a connection of its own that it closes
    // again, waiting at most timeout. Any thread.
    static Probe probe(std::chrono::milliseconds timeout);

    // The server's buffer of the stream, in frames: what it granted, or
    // what is asked while no stream is open (at the default rate).
    int bufferFrames() const;

    double rewindSeconds() const override;
    void connect() override;
    bool open(int rate, uint64_t stream) override;
    bool rest() override;
    void close() override;
    int64_t place(const std::function<void()>& post) override;
    bool topUp() override;
    void quitting() override;
    Clock::duration endWatch() const override;
    int64_t played() const override;
    int64_t heard() override;

private:
    void attached() override;

    class Pulse;
    std::unique_ptr<Pulse> pulse_;
    Options options_;
};

} // namespace media
