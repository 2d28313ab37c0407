#include "recordingoutput.h"

#include "media/mixer.h"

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

void RecordingSink::attached() {
    events_->report({media::SinkEvent::Connected});
}

bool RecordingSink::open(int, uint64_t stream) {
    events_->report({media::SinkEvent::Ready, stream});
    return true;
}

RecordingOutput::RecordingOutput(int rate, std::unique_ptr<RecordingSink> sink)
    : sink_(sink ? sink.get() : nullptr) {
    if (!sink) {
        sink = std::make_unique<RecordingSink>();
        sink_ = sink.get();
    }
    playout_ = std::make_shared<media::Playout>(std::move(sink), media::Playout::kRestMs, rate);
}

void RecordingOutput::waitForDecoding(int frames) {
    const auto deadline = std::chrono::steady_clock::now() + kDecodingPatience;
    while (sink_->mixer().ready(frames) < frames && std::chrono::steady_clock::now() < deadline) {
        playout_->kick();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void RecordingOutput::advance(int frames) {
    playout_->sync();
    std::vector<float> block(size_t(kBlockFrames) * kChannels);
    while (frames > 0) {
        const int n = std::min(frames, kBlockFrames);
        waitForDecoding(n);
        sink_->mixer().render(block.data(), n);
        record_.insert(record_.end(), block.begin(), block.begin() + ptrdiff_t(n) * kChannels);
        frames -= n;
    }
    playout_->sync();
}

std::vector<float> RecordingOutput::takeRecording() {
    return std::exchange(record_, {});
}

} // namespace mediatest
