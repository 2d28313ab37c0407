#pragma once

#include "media/ffmpeg.h"
#include "media/movie.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace media {

// What a file looked like on disk: enough to tell that it has been replaced
// or rewritten since (an export under the same name keeps the path, not the
// format).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;

    // The file's stamp now; none when it cannot be looked at.
    static std::optional<FileStamp> of(const QByteArray& localPath);
    static FileStamp of(const struct stat& sb);
};

// What opening found out about a file; enough to start decoding sessions on
// it later without probing again.
struct FileMovie::Impl {
    QString path;         // for showing
    QByteArray localPath; // the bytes the file system knows it by
    // The file as it was when these parameters were read from it.
    FileStamp stamp;
    // Whether the file is still the one stamp describes.
    bool unchanged() const { return FileStamp::of(localPath) == stamp; }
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
    // Where a session that decoded to the end of the sound found it, in
    // source samples from the first played one; 0 until one has. What the
    // file states, and what opening could find out cheaply, may be wrong
    // (an index that promises sound a damaged stream does not hold); this
    // is not, and from then on it is the movie's length.
    mutable std::atomic<int64_t> decodedEnd{0};
    // Whether timestamps after a container seek can be trusted to the
    // sample. Streams without an index (raw ADTS, raw MPEG audio without a
    // header) guess them from the byte position.
    bool exactSeek = false;
};

} // namespace media
