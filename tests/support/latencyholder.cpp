/*
 * Keeps a playback stream of silence fed from its own thread until running_ turns false or a write
 * fails. start opens the stream with a target length computed from bufferMs_, and stop hands flag,
 * thread and stream to stopStreamThread.
 */
#include "latencyholder.h"

#include "streamthread.h"

#include <vector>

namespace soundtest {

LatencyHolder::~LatencyHolder() {
    stop();
}

bool LatencyHolder::start(QString* error) {
    stop();
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(rate_), 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // In bytes: 20 ms at 48000 Hz is 960 frames of 8 bytes, so 7680.
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs_) * 1000, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    stream_ = openPlayback("stream beside the sound", sampleFormat, attr, error);
    if (!stream_)
        return false;
    // Must precede the thread, whose loop tests it first.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void LatencyHolder::stop() {
    stopStreamThread(running_, thread_, stream_);
}

void LatencyHolder::run() {
    // A millisecond at a time, so that the small buffer stays full.
    const std::vector<float> silence(size_t(rate_ / 1000) * 2, 0.0f);
    while (running_)
        if (pa_simple_write(stream_, silence.data(), silence.size() * sizeof(float), nullptr) < 0)
            return;
}

} // namespace soundtest
