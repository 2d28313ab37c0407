#pragma once

#include "media/decodingsession.h"
#include "media/ffmpeg.h"
#include "media/framescan.h"
#include "media/movie.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace media {

// A look at a file while it opens: a decoding session that finds out where
// the sound starts and ends, never sound to play. Each look has a budget, so
// that a file that is not sound costs no more than a glance to refuse and
// none more than a moment to open; what a look finds at its budget is no
// measure of the file, and it never tells the movie where the sound ends.
// Not thread-safe; one thread at a time.
class Probe {
public:
    // Opens a look from the given source sample on (0 = first played
    // sample), at the given deadline. input, if given, is the container the
    // opening has just probed, which the look takes over rather than opening
    // the file again. The movie must outlive the look.
    static std::unique_ptr<Probe> open(const FileMovie::Impl& movie, int64_t startSample, QString* error,
                                       ff::Interrupt interrupt, ff::Input input = {});

    // Whether a frame of sound decodes where the look starts.
    bool decodesSound();
    // Decodes the rest without resampling and returns where the sound ends
    // (in source samples from the first played one), or 0 if nothing
    // decoded; see gaveUp().
    int64_t decodeToEnd() { return session_.decodeToEnd(); }
    // Whether the look stopped at its budget or its patience rather than at
    // the end.
    bool gaveUp() const { return session_.gaveUp(); }
    QString error() const { return session_.error(); }

    // The stream time (source samples) of the first frame decoded.
    int64_t origin() const { return session_.origin(); }
    // The stream time (source samples) of the first packet read, if any.
    std::optional<int64_t> firstPacket() const { return session_.firstPacket(); }
    // The byte position of the first packet of the sound stream; -1 if unknown.
    int64_t firstPacketPos() const { return session_.firstPacketPos(); }
    // How far into the file the look has read, including what the container
    // reader holds ahead; -1 if unknown.
    int64_t readPosition() const { return session_.readPosition(); }
    // Counts the frame headers of a raw ADTS (else MPEG audio) stream from
    // the first packet read to fileSize; incomplete when no packet was read
    // or the file cannot be read there.
    scan::Count countFrames(bool adts, int64_t fileSize) const;

private:
    Probe() = default;
    DecodingSession session_;
};

} // namespace media
