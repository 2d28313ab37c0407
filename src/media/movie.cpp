#include "media/movie.h"

#include "media/framescan.h"
#include "media/movieimpl.h"
#include "media/probe.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace media {

namespace {

// The output fades every start in over 5 ms: what ends sooner is never heard
// at its level, and is what a copy broken off after the header leaves (a
// WAV cut to 100 bytes holds a quarter of a millisecond), not a sound to
// compare.
constexpr double kShortestSound = 0.010;

std::shared_ptr<FileMovie> refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return nullptr;
}

// Where the container says the sound ends, in source samples from the first
// played one; 0 when it does not say.
int64_t statedEnd(const AVFormatContext* fmt, const AVStream* st, int rate, int64_t firstSample) {
    const AVRational perSample{1, rate};
    const int64_t start =
        st->start_time != AV_NOPTS_VALUE ? av_rescale_q(st->start_time, st->time_base, perSample) : 0;
    int64_t end = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        end = start + av_rescale_q(st->duration, st->time_base, perSample);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        end = start + av_rescale_q(fmt->duration, AV_TIME_BASE_Q, perSample);
    return std::max<int64_t>(end - firstSample, 0);
}

// Where the sound ends (in source samples from the first played one),
// decoding from sample from on; 0 when nothing decodes there or the look
// would cost too much.
int64_t endFrom(const FileMovie::Impl& movie, int64_t from, const ff::Interrupt& interrupt) {
    auto tail = Probe::open(movie, from, nullptr, interrupt);
    if (!tail)
        return 0;
    const int64_t end = tail->decodeToEnd();
    return tail->gaveUp() ? 0 : end;
}

bool soundAt(const FileMovie::Impl& movie, int64_t at, const ff::Interrupt& interrupt) {
    auto look = Probe::open(movie, at, nullptr, interrupt);
    return look && look->decodesSound();
}

// The stated end can be off: MP3 counts the encoder's padding, a length
// guessed from the bit rate is a guess, a cut file ends early. Decoding the
// last second tells where the sound really ends. Where nothing decodes
// there (a file cut after its index), halving the span finds the last second
// that does, at a cost that grows with the logarithm of the length and not
// with the file.
int64_t measuredEnd(const FileMovie::Impl& movie, int64_t stated, const ff::Interrupt& interrupt) {
    const int64_t second = movie.sampleRate;
    const int64_t last = std::max<int64_t>(stated - second, 0);
    if (const int64_t end = endFrom(movie, last, interrupt))
        return end;
    int64_t lo = 0, hi = last; // sound at lo (the opening decoded some), none at hi
    while (hi - lo > second && !interrupt.due()) {
        const int64_t mid = lo + (hi - lo) / 2;
        (soundAt(movie, mid, interrupt) ? lo : hi) = mid;
    }
    return endFrom(movie, lo, interrupt);
}

// Raw ADTS and MPEG audio have no container to state their length: FFmpeg
// guesses it from the bit rate (each version a little differently), or
// takes an MP3's frame count, which a cut file or a flipped bit makes too
// large. Short files are decoded to their end; for longer ones their frame
// headers, counted from the first packet to the end of the file, say what
// decodes, also where pieces at other rates follow each other. A count in
// the file's own header stands where the frames bear it out, as it also
// leaves out the encoder's padding at the end (less than three frames): not
// where it claims more than they hold (a cut file, a flipped bit), nor far
// less (pieces put together, the first header counting only its own).
int64_t rawEnd(Probe& opening, bool adts, int rate, int64_t fileSize, int64_t firstSample,
               int64_t counted) { // -1: none
    const int64_t decoded = opening.decodeToEnd();
    if (!opening.gaveUp() && decoded > 0)
        return decoded;
    const scan::Count frames = opening.countFrames(adts, fileSize);
    if (!frames.complete || frames.frames == 0)
        return std::max<int64_t>(counted, 0);
    // An AAC frame with spectral band replication decodes to twice the
    // rate its header states.
    const int64_t samples = av_rescale(frames.samples, rate, frames.sampleRate);
    const int64_t scanned = *opening.firstPacket() + samples - firstSample;
    const int64_t padding = 3 * samples / frames.frames;
    return counted >= 0 && counted <= scanned && scanned - counted <= padding ? counted : scanned;
}

} // namespace

FileStamp FileStamp::of(const struct stat& sb) {
    return FileStamp{uint64_t(sb.st_dev), uint64_t(sb.st_ino), int64_t(sb.st_size),
                     int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec};
}

std::optional<FileStamp> FileStamp::of(const QByteArray& localPath) {
    struct stat sb{};
    if (localPath.isEmpty() || ::stat(localPath.constData(), &sb) != 0)
        return std::nullopt;
    return of(sb);
}

FileMovie::FileMovie(std::shared_ptr<const Impl> d, int64_t start) : d_(std::move(d)), start_(start) {}
FileMovie::~FileMovie() = default;

QString FileMovie::path() const {
    return d_->path;
}
QByteArray FileMovie::localPath() const {
    return d_->localPath;
}
bool FileMovie::changedOnDisk() const {
    return !d_->unchanged();
}
double FileMovie::duration() const {
    const int64_t decoded = d_->decodedEnd.load(std::memory_order_relaxed);
    const double whole = decoded > 0 ? double(decoded) / d_->sampleRate : d_->duration;
    return std::max(whole - double(start_) / d_->sampleRate, 0.0);
}

std::shared_ptr<FileMovie> FileMovie::from(int64_t startSample) const {
    return std::shared_ptr<FileMovie>(new FileMovie(d_, std::max<int64_t>(startSample, 0)));
}
int FileMovie::sampleRate() const {
    return d_->sampleRate;
}
int FileMovie::channels() const {
    return d_->channels;
}

std::shared_ptr<FileMovie> FileMovie::open(const QString& path, QString* error, std::stop_token stop) {
    return open(QFile::encodeName(path), error, std::move(stop));
}

std::shared_ptr<FileMovie> FileMovie::open(const QByteArray& localPath, QString* error,
                                           std::stop_token stop) {
    // Every file reaches FFmpeg through here, with or without an engine.
    ff::silenceLog();
    const auto now = ff::Interrupt::Clock::now();
    const ff::Interrupt interrupt{std::move(stop), now + Engine::kOpenDeadline, now + Engine::kOpenWaitLimit};

    struct stat sb{};
    if (localPath.isEmpty() || interrupt.waitFor([&] { return ::stat(localPath.constData(), &sb); }) != 0)
        return refuse(error, QStringLiteral("cannot be read: no such file"));
    if (S_ISDIR(sb.st_mode))
        return refuse(error, QStringLiteral("is a folder"));
    // A pipe or a device could block the opening forever.
    if (!S_ISREG(sb.st_mode))
        return refuse(error, QStringLiteral("is not a regular file"));
    if (sb.st_size == 0)
        return refuse(error, QStringLiteral("is empty"));

    QString why;
    ff::Input fmt = ff::Input::open(localPath, nullptr, interrupt, &why);
    if (!fmt)
        return refuse(error, why);
    // The stamp of what is read, not of what the path showed a moment ago:
    // a change from here on shows.
    const FileStamp stamp = FileStamp::of(fmt.file());
    int ret = avformat_find_stream_info(fmt.get(), nullptr);
    if (ret < 0)
        return refuse(error,
                      interrupt.due()
                          ? interrupt.reason()
                          : QStringLiteral("cannot read stream information: %1").arg(ff::errorText(ret)));
    ret = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ret == AVERROR_STREAM_NOT_FOUND)
        return refuse(error, QStringLiteral("has no sound"));
    if (ret < 0)
        return refuse(error, QStringLiteral("no usable sound stream: %1").arg(ff::errorText(ret)));

    auto d = std::make_unique<Impl>();
    d->path = QFile::decodeName(localPath);
    d->localPath = localPath;
    d->stamp = stamp;
    d->inputFormat = fmt->iformat;
    d->streamIndex = ret;
    const AVStream* st = fmt->streams[ret];
    d->codecpar.reset(avcodec_parameters_alloc());
    if (!d->codecpar)
        return refuse(error, QStringLiteral("out of memory"));
    ret = avcodec_parameters_copy(d->codecpar.get(), st->codecpar);
    if (ret < 0)
        return refuse(error, QStringLiteral("cannot copy stream parameters: %1").arg(ff::errorText(ret)));
    d->timeBase = st->time_base;
    d->sampleRate = st->codecpar->sample_rate;
    d->channels = st->codecpar->ch_layout.nb_channels;
    if (d->sampleRate <= 0 || d->channels <= 0)
        return refuse(error, QStringLiteral("the sound stream has no rate or no channels"));
    if (!DecodingSession::plausible(d->sampleRate, d->channels))
        return refuse(
            error,
            QStringLiteral("impossible sound: %1 Hz, %2 channels").arg(d->sampleRate).arg(d->channels));

    const AVFormatContext* probed = fmt.get();
    auto opening = Probe::open(*d, 0, &why, interrupt, std::move(fmt));
    if (!opening)
        return refuse(error, why);
    if (!opening->decodesSound()) {
        why = opening->error();
        return refuse(error, why.isEmpty() ? QStringLiteral("no sound could be decoded")
                                           : QStringLiteral("no sound could be decoded: %1").arg(why));
    }
    d->firstSample = opening->origin();
    const int64_t stated = statedEnd(probed, st, d->sampleRate, d->firstSample);
    // A length from the bit rate is only an estimate; any other is the
    // container's word, and the stream may carry more than it (MP4). Raw
    // ADTS has no index at all, whatever FFmpeg makes of its length.
    const bool adts = std::strcmp(probed->iformat->name, "aac") == 0;
    if (probed->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && !adts) {
        d->endSample = stated;
        d->exactSeek = true;
    }
    // Finding the tail is cheap only where seeking is exact and indexed.
    // FFmpeg's exact MP3 seek reads every frame header up to the target, so
    // there, as for ADTS, the frames tell the length.
    const bool mp3 = std::strcmp(probed->iformat->name, "mp3") == 0;
    const bool measure = d->exactSeek && !mp3;
    int64_t end = stated;
    if (!measure && st->duration != AV_NOPTS_VALUE && st->duration > 0 && opening->firstPacket()) {
        end = *opening->firstPacket() +
              av_rescale_q(st->duration, st->time_base, AVRational{1, d->sampleRate}) - d->firstSample;
    }
    if (mp3 || adts) {
        const int64_t counted = mp3 && d->exactSeek ? end : -1;
        if (const int64_t found = rawEnd(*opening, adts, d->sampleRate, stamp.size, d->firstSample, counted))
            end = found;
    }
    // A movie's index can promise sound that its damaged entries do not
    // lead to: decoding from the beginning stops early, while a look at the
    // tail, which seeks past the damage, finds sound there. Where that
    // happens within what opening may decode, the opening session shows it.
    int64_t decodedShort = 0;
    if (measure && std::strncmp(probed->iformat->name, "mov,", 4) == 0) {
        const int64_t decoded = opening->decodeToEnd();
        if (!opening->gaveUp() && decoded > 0 && decoded < stated)
            decodedShort = decoded;
    }
    // Let the probing container go (and with it, for MP4, its whole sample
    // index) before the tail opens one of its own.
    opening.reset();
    if (decodedShort > 0) {
        end = decodedShort;
    } else if (measure) {
        const int64_t measured = measuredEnd(*d, stated, interrupt);
        end = measured > 0 ? measured : stated;
    }
    // A look cut short by the deadline or the caller leaves the length a guess.
    if (interrupt.due())
        return refuse(error, interrupt.reason());
    d->duration = double(end) / d->sampleRate;
    if (d->duration < kShortestSound)
        return refuse(error,
                      QStringLiteral("too short to be heard: %1 ms").arg(d->duration * 1000, 0, 'f', 2));
    if (!d->unchanged())
        return refuse(error, QStringLiteral("changed while it was being opened"));
    return std::shared_ptr<FileMovie>(new FileMovie(std::move(d), 0));
}

} // namespace media
