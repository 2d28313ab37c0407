#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace soundtest {

// How a recording takes the monitor's samples.
struct MonitorFormat {
    int rate = 48000;
    bool floats = false;
    // Of a float recording: 1 (the server's own mix of the sink to mono),
    // 2, or 4 from a sink with four channels (front left and right, rear left
    // and right).
    int channels = 2;
    // Frames one read takes, which also tells the server how often the
    // recording wants data (0: 10 ms). Small reads stamp arrivals finely.
    int fragmentFrames = 0;
};

// Records what reaches the private sound server's sink, through the sink's
// monitor, on a thread of its own (a stalled test thread does not make gaps
// in the recording): 16-bit samples at 48 kHz, or floats at the sink's own
// rate, which from a float sink are the very samples it was given. Each
// read is stamped with the monotonic time at which it reached the recording,
// so a frame's arrival can be set against the call that caused it.
class MonitorRecorder {
public:
    static constexpr int kRate = 48000;
    using Format = MonitorFormat;
    using Clock = std::chrono::steady_clock;

    // The monitor of $PULSE_SINK (tests/with-pulse.sh sets it), else the
    // default sink's monitor.
    explicit MonitorRecorder(Format format = {});
    MonitorRecorder(std::string source, Format format = {});
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Connects and returns once samples flow, so nothing played after it is
    // missed; false with the reason otherwise.
    bool start(QString* error = nullptr);
    void stop();

    // Everything recorded and not yet taken, as the mean of left and right.
    std::vector<int16_t> samples() const;
    std::vector<int16_t> take(); // the same, and forgets it

    struct Channels {
        std::vector<int16_t> left, right;
    };
    Channels takeChannels(); // left and right apart, and forgets them
    // A float recording: interleaved, of the format's channels, and forgets it.
    std::vector<float> takeFloats();
    QString failure() const; // why the recording broke off, if it did
    // Frames recorded since start(), taken or not: a busy machine hands the
    // monitor's sound over late, so a test waits for what it has played.
    size_t received() const;

    // A float recording as it grows, for one that is never taken: frames
    // [from, to) interleaved (as many as there are); when frame i (counted
    // from start()) arrived; and the first frame that arrived at t or later.
    std::vector<float> floats(size_t from, size_t to) const;
    Clock::time_point arrival(size_t frame) const;
    size_t frameAt(Clock::time_point t) const;

private:
    void run();

    std::string source_;
    Format format_;
    ::pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::vector<int16_t> frames_; // interleaved left and right
    std::vector<float> floats_;   // the same, of a float recording
    size_t received_ = 0;
    std::vector<Clock::time_point> arrivals_; // of each read since start()
    QString failure_;
};

// The largest magnitude among the samples.
int peak(const std::vector<int16_t>& samples);

} // namespace soundtest
