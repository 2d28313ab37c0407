#pragma once

#include "media/audiooutput.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace media {

// The sound server through libpulse's asynchronous API (served by PulseAudio
// and by PipeWire's pipewire-pulse alike). One playback stream in float
// stereo with a deep buffer, so that a busy machine does not starve it; a
// start or a stop does not wait for that buffer to drain but overwrites what
// is queued from just ahead of the server's read point.
//
// The stream runs at the rate of the sink it plays to, so that the server
// passes the sound on untouched: the output follows the sink's rate from one
// rest to the next (rate() changes only while nothing plays).
//
// The connection is the output's own and comes back by itself when the
// server returns after any time away. Without a server the output keeps time
// like the silent clock. A few seconds after the last sound the stream is
// closed, so that the server may suspend the device and the output uses no
// CPU.
class DeviceOutput : public AudioOutput {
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
        // The stream closes this long after the last sound.
        int restMs = kRestMs;
    };

    DeviceOutput();
    explicit DeviceOutput(Options options);
    ~DeviceOutput() override;

    struct Probe {
        bool answers = false;  // a server speaks the PulseAudio protocol here
        bool pipeWire = false; // and it is PipeWire's pipewire-pulse
    };
    // Asks the server once, on a connection of its own that it closes
    // again, waiting at most timeout. Any thread.
    static Probe probe(std::chrono::milliseconds timeout);

    int64_t playedFrames() const override;
    void wake() override;

    bool hasDevice() const override;
    bool streamOpen() const override;
    // The server's buffer of the stream, in frames: what it granted, or
    // what is asked while no stream is open.
    int bufferFrames() const;

protected:
    void apply(const std::vector<Request>& batch) override;
    Clock::time_point housekeeping(bool voicesActive) override;
    Clock::duration longestControlWait() const override;
    void adoptRate(int rate) override;

private:
    class Pulse;
    std::unique_ptr<Pulse> pulse_;
    Options options_;
    Clock::time_point lastSound_;
};

} // namespace media
