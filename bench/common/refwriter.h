#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct pa_simple;

namespace bench {

// Writes straight to the sound server with libpulse from a thread of its
// own, 1 ms at a time, with a given target latency: silence, or a sine when
// asked. The yardstick for what a player could reach on this machine.
class ReferenceWriter {
public:
    explicit ReferenceWriter(int targetLatencyMs) : targetLatencyMs_(targetLatencyMs) {}
    ~ReferenceWriter();
    ReferenceWriter(const ReferenceWriter&) = delete;
    ReferenceWriter& operator=(const ReferenceWriter&) = delete;

    bool start(std::string* error); // opens the stream and writes silence

    // From the next millisecond on: a sine from phase 0 for `frames` frames
    // (or for ever when negative), then silence again.
    void play(double hz, double amplitude, int64_t frames = -1);
    void silence();
    bool playing() const; // the sine is not written out yet

    double streamLatencyMs(); // as the server reports it
    bool failed() const { return failed_; }

private:
    void run();

    int targetLatencyMs_;
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false}, failed_{false};
    mutable std::mutex mutex_;
    double hz_ = 0, amplitude_ = 0;
    int64_t remaining_ = 0; // frames of the sine still to write; negative: for ever
    int64_t frame_ = 0;     // frames of the sine written so far
};

} // namespace bench
