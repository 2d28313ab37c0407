/*
 * Records the monitor source as mono floats on a reader thread and answers questions about the
 * recording while it grows. run() appends one fragment to samples_ and one time to
 * fragmentArrivals_ under the same lock, so a sample index divided by fragmentFrames gives the
 * entry with its arrival time. The queries take that lock too and can be called during capture.
 * Nothing is dropped from the recording, so indices stay valid.
 */
#include "monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace bench {

MonitorCapture::MonitorCapture() : MonitorCapture(Options{}) {}

MonitorCapture::MonitorCapture(Options options) : options_(std::move(options)) {}

MonitorCapture::~MonitorCapture() {
    stop();
}

bool MonitorCapture::start(std::string* error) {
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_FLOAT32LE;
    sampleSpec.rate = static_cast<uint32_t>(options_.rate);
    // One channel makes a sample index equal to a frame index.
    sampleSpec.channels = 1;
    pa_buffer_attr attr{};
    // The largest value leaves a field to the server; only fragsize below matters for the delay of
    // a recording. It counts bytes: 48 frames of 4 bytes are 192.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(options_.fragmentFrames * sizeof(float));
    int err = 0;
    stream_ = pa_simple_new(nullptr, "sonivara-bench", PA_STREAM_RECORD, options_.source.c_str(), "monitor",
                            &sampleSpec, nullptr, &attr, &err);
    if (!stream_) {
        if (error)
            *error = std::string("cannot record ") + options_.source + ": " + pa_strerror(err);
        return false;
    }
    // Set before the thread exists, or run() could see false and return at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The order matters: the reader uses stream_ until it is joined, so the stream is freed last.
// Joining waits for the read in progress to return. A second call, such as the destructor's after
// an explicit stop, finds nothing left to do.
void MonitorCapture::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    if (stream_) {
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
}

void MonitorCapture::run() {
    std::vector<float> fragment(static_cast<size_t>(options_.fragmentFrames));
    while (running_) {
        int err = 0;
        if (pa_simple_read(stream_, fragment.data(), fragment.size() * sizeof(float), &err) < 0) {
            std::lock_guard lock(mutex_);
            failure_ = std::string("monitor read failed: ") + pa_strerror(err);
            return;
        }
        // Taken before the lock, so that waiting for a query to finish does not count as arrival
        // delay.
        const auto arrived = Clock::now();
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), fragment.begin(), fragment.end());
        fragmentArrivals_.push_back(arrived);
    }
}

size_t MonitorCapture::size() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

// Works in whole fragments: with arrivals at 10, 11 and 12 ms and t at 10.5 ms, the second
// fragment is the first one late enough, which gives index 48. A t after the last arrival gives
// the current size.
size_t MonitorCapture::indexAt(Clock::time_point t) const {
    std::lock_guard lock(mutex_);
    const auto it = std::lower_bound(fragmentArrivals_.begin(), fragmentArrivals_.end(), t);
    return static_cast<size_t>(it - fragmentArrivals_.begin()) * static_cast<size_t>(options_.fragmentFrames);
}

// Index 100 lies in fragment 100 / 48 = 2. An index beyond the recording gets the last arrival,
// and an empty recording gives a default time point.
Clock::time_point MonitorCapture::arrival(size_t index) const {
    std::lock_guard lock(mutex_);
    const size_t fragment = index / static_cast<size_t>(options_.fragmentFrames);
    if (fragmentArrivals_.empty())
        return Clock::time_point{};
    return fragmentArrivals_[std::min(fragment, fragmentArrivals_.size() - 1)];
}

// The range excludes `to` and is clipped to what has been recorded; an empty or reversed one gives
// an empty vector.
std::vector<float> MonitorCapture::samples(size_t from, size_t to) const {
    std::lock_guard lock(mutex_);
    to = std::min(to, samples_.size());
    if (from >= to)
        return {};
    return {samples_.begin() + static_cast<std::ptrdiff_t>(from),
            samples_.begin() + static_cast<std::ptrdiff_t>(to)};
}

// On a hit the cursor stays on the sample found, so the caller must move it on to look for a later
// one.
std::optional<size_t> MonitorCapture::findSound(size_t* cursor, float threshold) const {
    std::lock_guard lock(mutex_);
    for (; *cursor < samples_.size(); ++*cursor) {
        if (std::fabs(samples_[*cursor]) >= threshold)
            return *cursor;
    }
    return std::nullopt;
}

// A recording shorter than `frames` does not count as quiet, so a capture that has just started
// makes the caller wait.
bool MonitorCapture::quietFor(size_t frames, float threshold) const {
    std::lock_guard lock(mutex_);
    if (samples_.size() < frames)
        return false;
    return std::all_of(samples_.end() - static_cast<std::ptrdiff_t>(frames), samples_.end(),
                       [threshold](float s) { return std::fabs(s) < threshold; });
}

std::string MonitorCapture::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool privateSoundServer() {
    const char* flag = std::getenv("SONIVARA_TEST_PULSE");
    const char* server = std::getenv("PULSE_SERVER");
    if (flag && std::string(flag) == "1" && server && *server)
        return true;
    std::cerr << "This benchmark plays and records sound; run it under tests/with-pulse.sh, which starts a\n"
                 "private sound server (for example: tests/with-pulse.sh bench/run-all.sh build).\n";
    return false;
}

} // namespace bench
