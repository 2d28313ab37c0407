#include "recordingoutput.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace mediatest {

namespace {

constexpr int kBlockFrames = 2048;
// A decoder that does not catch up within this time has failed; the
// recording carries on rather than hang the test.
constexpr auto kDecodingPatience = std::chrono::seconds(5);

} // namespace

RecordingOutput::RecordingOutput(int rate) : AudioOutput(0, rate) {
    startControl();
}

RecordingOutput::~RecordingOutput() {
    stopControl();
}

void RecordingOutput::waitForDecoding(int frames) {
    const auto deadline = Clock::now() + kDecodingPatience;
    while (mixer_.ready(frames) < frames && Clock::now() < deadline) {
        kick();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void RecordingOutput::advance(int frames) {
    sync();
    std::vector<float> block(size_t(kBlockFrames) * kChannels);
    while (frames > 0) {
        const int n = std::min(frames, kBlockFrames);
        waitForDecoding(n);
        mixer_.render(block.data(), n);
        record_.insert(record_.end(), block.begin(), block.begin() + ptrdiff_t(n) * kChannels);
        frames -= n;
    }
    sync();
}

std::vector<float> RecordingOutput::takeRecording() {
    return std::exchange(record_, {});
}

} // namespace mediatest
