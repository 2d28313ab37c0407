/*
 * Plays silence or a sine through a low-latency libpulse stream. The thread in run() fills and
 * writes one chunk after another, and play() and silence() only change the sine's state under
 * mutex_, which the next chunk picks up. start() must have succeeded before streamLatencyMs() is
 * called.
 */
#include "refwriter.h"

#include <cmath>
#include <numbers>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <vector>

namespace bench {

namespace {
constexpr uint32_t kRate = 48000;
// 48000 / 1000 = 48 frames, one millisecond.
constexpr size_t kChunkFrames = kRate / 1000;
} // namespace

// The thread must be joined before the stream is freed, because it may still be inside a write.
ReferenceWriter::~ReferenceWriter() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    if (stream_)
        pa_simple_free(stream_);
}

// On failure the reason is written through error without a null check, so a string must be passed.
bool ReferenceWriter::start(std::string* error) {
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_FLOAT32LE;
    sampleSpec.rate = kRate;
    sampleSpec.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // The target fill of the server's buffer in bytes: 10 ms are 480 frames of 8 bytes, 3840 in
    // all.
    attr.tlength =
        static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(targetLatencyMs_) * 1000, &sampleSpec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int err = 0;
    stream_ = pa_simple_new(nullptr, "sonivara-bench", PA_STREAM_PLAYBACK, nullptr, "reference writer",
                            &sampleSpec, nullptr, &attr, &err);
    if (!stream_) {
        *error = std::string("pa_simple_new: ") + pa_strerror(err);
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Replaces a sine still being played. A count of 0 gives silence at once.
void ReferenceWriter::play(double hz, double amplitude, int64_t frames) {
    std::lock_guard lock(mutex_);
    hz_ = hz;
    amplitude_ = amplitude;
    remaining_ = frames;
    frame_ = 0;
}

void ReferenceWriter::silence() {
    std::lock_guard lock(mutex_);
    remaining_ = 0;
}

// After play() with a negative count this stays true until silence() or another play().
bool ReferenceWriter::playing() const {
    std::lock_guard lock(mutex_);
    return remaining_ != 0;
}

double ReferenceWriter::streamLatencyMs() {
    int err = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream_, &err);
    // libpulse reports failure as the largest value, which becomes NaN here.
    return usec == static_cast<pa_usec_t>(-1) ? NAN : static_cast<double>(usec) / 1000.0;
}

void ReferenceWriter::run() {
    std::vector<float> chunk(2 * kChunkFrames);
    while (running_) {
        {
            // Held only while the chunk is filled: the write below blocks, and play() would
            // otherwise have to wait for it.
            std::lock_guard lock(mutex_);
            // Phase advance per frame; at 1000 Hz a period takes 48 frames. Multiplying it by the
            // frame count keeps rounding errors from adding up over a long tone.
            const double step = 2 * std::numbers::pi * hz_ / kRate;
            for (size_t i = 0; i < kChunkFrames; ++i) {
                float v = 0;
                if (remaining_ != 0) {
                    v = static_cast<float>(amplitude_ * std::sin(step * static_cast<double>(frame_++)));
                    if (remaining_ > 0)
                        --remaining_;
                }
                chunk[2 * i] = chunk[2 * i + 1] = v;
            }
        }
        int err = 0;
        // Blocks while the server's buffer is full, which is what paces this loop. An error ends
        // the thread for good and shows through failed().
        if (pa_simple_write(stream_, chunk.data(), chunk.size() * sizeof(float), &err) < 0) {
            failed_ = true;
            return;
        }
    }
}

} // namespace bench
