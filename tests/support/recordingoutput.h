#pragma once

#include "media/playout.h"
#include "media/sink.h"

#include <memory>
#include <vector>

namespace mediatest {

// A sink that pulls only when the test says so. It is always there and
// always takes the sound, so the playout above it never keeps time on its
// own clock: the test's thread owns the mixer for good.
class RecordingSink : public media::Sink {
public:
    void connect() override {}
    bool open(int, uint64_t stream) override;
    bool rest() override { return true; }
    void close() override {}
    Clock::duration endWatch() const override { return std::chrono::milliseconds(20); }
    int64_t heard() override { return INT64_MAX; }

    // The test's thread.
    media::Mixer& mixer() { return *mixer_; }

protected:
    void attached() override;
};

// The playout that ships, on a RecordingSink: it keeps exactly what would
// have been heard, and plays only when the test says so. advance() waits for
// decoding, so the record is the same on a loaded machine as on a quiet one.
// advance() and takeRecording() belong to the test's thread; players may run
// anywhere.
//
//   mediatest::RecordingOutput out;
//   auto engine = media::makeEngine(out.playout());
//   auto player = engine->makePlayer(nullptr);
//   player->setMovie(movie); player->play(); out.advance(4800);
//   std::vector<float> heard = out.takeRecording(); // interleaved stereo
class RecordingOutput {
public:
    static constexpr int kRate = media::Playout::kRate;
    static constexpr int kChannels = media::Playout::kChannels;

    explicit RecordingOutput(int rate = kRate, std::unique_ptr<RecordingSink> sink = {});

    const std::shared_ptr<media::Playout>& playout() const { return playout_; }
    int rate() const { return playout_->rate(); }

    // Plays frames stereo frames now, and reports the ends they reached
    // before it returns.
    void advance(int frames);
    // Interleaved stereo floats at rate() recorded since the last take.
    std::vector<float> takeRecording();

private:
    void waitForDecoding(int frames);

    RecordingSink* sink_;
    std::shared_ptr<media::Playout> playout_;
    std::vector<float> record_;
};

} // namespace mediatest
