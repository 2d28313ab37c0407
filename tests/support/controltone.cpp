/*
 * Feeds a sine to a PulseAudio playback stream from a thread of its own. start opens the stream
 * and launches the thread, and run writes blocks until running_ turns false or a write fails.
 * start and the destructor both go through stop, so one object can be started again.
 */
#include "controltone.h"

#include "streamthread.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <vector>

namespace soundtest {

namespace {

// 48000 / 50 = 960 frames, or 20 ms of sound per write.
constexpr int kBlockFrames = ControlTone::kRate / 50;
constexpr uint32_t kFrameBytes = 2 * sizeof(int16_t);

} // namespace

ControlTone::~ControlTone() {
    stop();
}

bool ControlTone::start(QString* error) {
    stop();
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(kRate), 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kRate * 2) * kFrameBytes; // 2 s
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(kBlockFrames) * kFrameBytes; // a stop waits for one block at most
    attr.fragsize = uint32_t(-1);
    stream_ = openPlayback("control tone", sampleFormat, attr, error);
    if (!stream_)
        return false;
    // Set before the thread exists, because run ends as soon as it reads false.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ControlTone::stop() {
    stopStreamThread(running_, thread_, stream_);
}

void ControlTone::run() {
    std::vector<int16_t> block(size_t(kBlockFrames) * 2, 0);
    const double step = 2 * M_PI * kHz / kRate;
    while (running_) {
        for (int i = 0; i < kBlockFrames; ++i) {
            // Only the odd slots are written, so the left channel keeps its initial zeros.
            block[size_t(2 * i + 1)] = int16_t(std::lround(kAmplitude * std::sin(phase_)));
            // The phase carries over from block to block, so the wave has no jump at the joins.
            phase_ = std::fmod(phase_ + step, 2 * M_PI);
        }
        // Blocks while the server's queue is full, which paces the tone.
        int err = 0;
        if (pa_simple_write(stream_, block.data(), block.size() * sizeof(int16_t), &err) < 0)
            return;
    }
}

} // namespace soundtest
