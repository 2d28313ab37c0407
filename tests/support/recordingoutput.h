#pragma once

#include "media/audiooutput.h"

#include <vector>

namespace mediatest {

// An output that keeps exactly what would have been heard, and plays only
// when the test says so: advance() waits for decoding, so the record is the
// same on a loaded machine as on a quiet one. advance() and takeRecording()
// belong to the test's thread; players may run anywhere.
//
//   auto out = std::make_shared<mediatest::RecordingOutput>();
//   auto engine = media::makeEngine(out);
//   auto player = engine->makePlayer(nullptr);
//   player->setMovie(movie); player->play(); out->advance(4800);
//   std::vector<float> heard = out->takeRecording(); // interleaved stereo
class RecordingOutput : public media::AudioOutput {
public:
    explicit RecordingOutput(int rate = kRate);
    ~RecordingOutput() override;

    // Plays frames stereo frames now, and reports the ends they reached
    // before it returns.
    void advance(int frames);
    // Interleaved stereo floats at rate() recorded since the last take.
    std::vector<float> takeRecording();

private:
    void waitForDecoding(int frames);

    std::vector<float> record_;
};

} // namespace mediatest
