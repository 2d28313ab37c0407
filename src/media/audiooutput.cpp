#include "media/audiooutput.h"

#include "media/deviceoutput.h"
#include "media/voice.h"

#include <algorithm>
#include <chrono>

namespace media {

namespace {

// The clock hands out sound in blocks of about this length.
constexpr auto kClockTick = std::chrono::milliseconds(5);
// The decoding thread looks for room in the voices' rings this often, and
// at once when a voice is added.
constexpr auto kDecodeTick = std::chrono::milliseconds(5);
constexpr int kMaxBlock = 2048;

} // namespace

AudioOutput::AudioOutput() : decoder_([this] { decodeLoop(); }) {}

AudioOutput::~AudioOutput() {
    stopDecoding();
}

void AudioOutput::stopDecoding() {
    {
        std::lock_guard lock(voicesMutex_);
        quit_ = true;
    }
    voicesChanged_.notify_all();
    if (decoder_.joinable())
        decoder_.join();
}

void AudioOutput::decodeLoop() {
    std::vector<std::shared_ptr<Voice>> voices, retired;
    std::unique_lock lock(voicesMutex_);
    while (!quit_) {
        voices = voices_;
        retired.swap(retired_);
        lock.unlock();
        for (const auto& v : retired)
            v->retire();
        retired.clear(); // closing decoders happens here, not on the feeding thread
        bool worked = false;
        for (const auto& v : voices)
            worked |= v->feed();
        voices.clear();
        lock.lock();
        if (!worked && retired_.empty())
            voicesChanged_.wait_for(lock, kDecodeTick);
    }
}

int64_t AudioOutput::playedFrames() const {
    return std::max<int64_t>(written_.load() - pendingFrames(), 0);
}

void AudioOutput::addVoice(std::shared_ptr<Voice> voice) {
    {
        std::lock_guard lock(voicesMutex_);
        voices_.push_back(std::move(voice));
    }
    voicesChanged_.notify_all();
}

void AudioOutput::render(float* out, int frames, bool wait) {
    std::fill(out, out + size_t(frames) * kChannels, 0.0f);
    {
        std::lock_guard lock(voicesMutex_);
        mixing_ = voices_;
    }
    const int64_t written = written_.load();
    bool starved = false;
    for (const auto& v : mixing_)
        starved |= v->mix(out, frames, written, wait) == Voice::Mixed::Starved;
    if (starved)
        countGlitch();
    written_.store(written + frames);
}

void AudioOutput::settle() {
    const int64_t played = playedFrames();
    std::vector<std::shared_ptr<Voice>> done;
    for (const auto& v : mixing_)
        if (v->settle(played))
            done.push_back(v);
    mixing_.clear();
    if (done.empty())
        return;
    {
        std::lock_guard lock(voicesMutex_);
        for (const auto& v : done) {
            voices_.erase(std::remove(voices_.begin(), voices_.end(), v), voices_.end());
            retired_.push_back(v);
        }
    }
    voicesChanged_.notify_all();
}

SilentClockOutput::SilentClockOutput() {
    startClock();
}

SilentClockOutput::~SilentClockOutput() {
    stopClock();
}

void SilentClockOutput::startClock() {
    thread_ = std::thread([this] { run(); });
}

void SilentClockOutput::stopClock() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wakeup_.notify_all();
    if (thread_.joinable())
        thread_.join();
    stopDecoding();
}

void SilentClockOutput::consume(const float*, int) {}

void SilentClockOutput::run() {
    using clock = std::chrono::steady_clock;
    std::vector<float> block(size_t(kMaxBlock) * kChannels);
    const auto t0 = clock::now();
    const int64_t base = writtenFrames();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wakeup_.wait_for(lock, kClockTick, [this] { return quit_; });
        if (quit_)
            break;
        lock.unlock();
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t0).count();
        int64_t due = base + elapsed * kRate / 1000000 - writtenFrames();
        while (due > 0) {
            const int n = int(std::min<int64_t>(due, kMaxBlock));
            render(block.data(), n);
            consume(block.data(), n);
            settle();
            due -= n;
        }
        lock.lock();
    }
}

RecordingOutput::RecordingOutput(Pace pace) : SilentClockOutput(Unstarted{}), pace_(pace) {
    if (pace_ == Pace::RealTime)
        startClock();
}

RecordingOutput::~RecordingOutput() {
    stopClock();
}

void RecordingOutput::advance(int frames) {
    if (pace_ != Pace::Manual)
        return;
    std::vector<float> block(size_t(kMaxBlock) * kChannels);
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        render(block.data(), n, true);
        consume(block.data(), n);
        settle();
        frames -= n;
    }
}

void RecordingOutput::consume(const float* block, int frames) {
    std::lock_guard lock(recordMutex_);
    record_.insert(record_.end(), block, block + size_t(frames) * kChannels);
}

std::vector<float> RecordingOutput::recording() const {
    std::lock_guard lock(recordMutex_);
    return record_;
}

std::vector<float> RecordingOutput::takeRecording() {
    std::lock_guard lock(recordMutex_);
    return std::exchange(record_, {});
}

std::shared_ptr<AudioOutput> AudioOutput::device() {
    static std::mutex mutex;
    static std::weak_ptr<AudioOutput> shared;
    std::lock_guard lock(mutex);
    auto out = shared.lock();
    if (!out) {
        out = std::make_shared<DeviceOutput>();
        shared = out;
    }
    return out;
}

} // namespace media
