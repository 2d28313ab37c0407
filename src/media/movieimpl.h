#pragma once

#include "media/ffmpeg.h"
#include "media/movie.h"

#include <cstdint>

namespace media {

// What opening found out about a file; enough to start decoding sessions on
// it later without probing again.
struct Movie::Impl {
    QString path;
    // The container format found when the file was opened, so that later
    // sessions skip probing.
    const AVInputFormat* inputFormat = nullptr;
    int streamIndex = -1;
    ff::CodecParametersPtr codecpar;
    AVRational timeBase{0, 1};
    int sampleRate = 0;
    int channels = 0;
    // Stream time, in source samples, of the first sample playback produces
    // (after the encoder delay has been dropped).
    int64_t firstSample = 0;
    // Where the container says the sound ends, in source samples from the
    // first played one; 0 when it does not say it reliably. Decoders stop
    // there even if the stream carries more (MP4 keeps the encoder's tail).
    int64_t endSample = 0;
    double duration = 0;
    // Whether timestamps after a container seek can be trusted to the
    // sample. Streams without an index (raw ADTS, raw MPEG audio without a
    // header) guess them from the byte position.
    bool exactSeek = false;
};

} // namespace media
