#pragma once

#include "stats.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace bench {

// Records what reaches the sound server's sink, through its monitor source,
// on a thread of its own. Every fragment is stamped with the monotonic time
// at which it reached us, so a sample's arrival time can be compared with
// the time of the call that caused it.
class MonitorCapture {
public:
    struct Options {
        std::string source = "@DEFAULT_MONITOR@";
        int rate = 48000;
        int fragmentFrames = 48; // 1 ms: small fragments keep the capture path short
    };

    MonitorCapture();
    explicit MonitorCapture(Options options);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool start(std::string* error);
    void stop();

    int rate() const { return options_.rate; }
    size_t size() const;                           // samples recorded so far (mono)
    size_t indexAt(Clock::time_point t) const;     // first sample that arrived at or after t
    Clock::time_point arrival(size_t index) const; // when that sample reached us
    std::vector<float> samples(size_t from, size_t to) const;

    // First sample at or after *cursor whose magnitude reaches threshold;
    // *cursor advances past what has been searched, so polling stays cheap.
    std::optional<size_t> findSound(size_t* cursor, float threshold) const;
    // True when the last `frames` samples all stay below threshold.
    bool quietFor(size_t frames, float threshold) const;

    std::string failure() const; // set when the reader stopped on an error

private:
    void run();

    Options options_;
    ::pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Clock::time_point> fragmentArrivals_;
    std::string failure_;
};

// True when the benchmarks run against the private server that
// tests/with-pulse.sh starts; otherwise prints why not. Benchmarks play sound
// and must never reach anyone's real sound server.
bool privateSoundServer();

} // namespace bench
