#pragma once

#include "media/ffmpeg.h"
#include "media/movie.h"

#include <cstdint>

namespace media {

// What opening found out about a file; enough to start decoding sessions on
// it later without probing again.
struct Movie::Impl {
    QString path;
    int streamIndex = -1;
    ff::CodecParametersPtr codecpar;
    AVRational timeBase{0, 1};
    int sampleRate = 0;
    int channels = 0;
    // Stream time, in source samples, of the first sample playback produces
    // (after the encoder delay has been dropped).
    int64_t firstSample = 0;
    double duration = 0;
};

} // namespace media
