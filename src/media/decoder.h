#pragma once

#include "media/decodingsession.h"
#include "media/ffmpeg.h"
#include "media/movie.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace media {

// A playing session on a movie's sound: interleaved float stereo at an
// output rate, from a source sample on, to the end. Not thread-safe; one
// thread at a time.
class Decoder {
public:
    // The output rate where none other is known.
    static constexpr int kRate = DecodingSession::kRate;
    static constexpr int kChannels = DecodingSession::kChannels;

    // Opens a session whose first output sample is the given sample of the
    // source (at the source rate, 0 = first played sample), resampled to
    // outRate: at another rate, the first output frame at or after that
    // sample, the very frame (and every one after it) that a session from
    // the beginning gives there, so that one session takes over from another
    // without a click. The session ends, failed, once interrupt is due;
    // without a deadline in it, each call gets DecodingSession::kCallDeadline.
    // A session that plays to the end tells the movie where its sound ends.
    // The movie must outlive the session.
    static std::unique_ptr<Decoder> open(const FileMovie::Impl& movie, int64_t startSample, int outRate,
                                         QString* error, ff::Interrupt interrupt = {});

    // How many decoding sessions, playing or looking at a file, the calling
    // thread has opened: the GUI thread must never decode, and a test can
    // tell.
    static int64_t sessionsOpenedHere() { return DecodingSession::sessionsOpenedHere(); }

    // Fills out with up to frames stereo frames; fewer only at the end of the
    // sound (or when decoding failed). Returns the number of frames written.
    int read(float* out, int frames) { return session_.read(out, frames); }
    // What went wrong last: why the session ended early, or what it skipped.
    QString error() const { return session_.error(); }
    // Whether the session ended because the file is no longer the one the
    // movie was opened from.
    bool fileChanged() const { return session_.fileChanged(); }

private:
    Decoder() = default;
    DecodingSession session_;
};

} // namespace media
