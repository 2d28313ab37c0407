#pragma once

#include "monitorrecorder.h"
#include "stats.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

    bool start(std::string* error);
    void stop() { recorder_.stop(); }

    int rate() const { return options_.rate; }
    size_t size() const { return recorder_.received(); } // samples recorded so far (mono)
    size_t indexAt(Clock::time_point t) const {
        return recorder_.frameAt(t);
    } // first sample that arrived at or after t
    Clock::time_point arrival(size_t index) const {
        return recorder_.arrival(index);
    } // when that sample reached us
    std::vector<float> samples(size_t from, size_t to) const { return recorder_.floats(from, to); }

    // First sample at or after *cursor whose magnitude reaches threshold;
    // *cursor advances past what has been searched, so polling stays cheap.
    std::optional<size_t> findSound(size_t* cursor, float threshold) const;
    // True when the last `frames` samples all stay below threshold.
    bool quietFor(size_t frames, float threshold) const;

    std::string failure() const {
        return recorder_.failure().toStdString();
    } // set when the reader stopped on an error

private:
    Options options_;
    soundtest::MonitorRecorder recorder_;
};

// True when the benchmarks run against the private server that
// tests/with-pulse.sh starts; otherwise prints why not. Benchmarks play sound
// and must never reach anyone's real sound server.
bool privateSoundServer();

} // namespace bench
