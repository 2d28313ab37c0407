#include "media/decodingsession.h"

#include "media/framescan.h"
#include "media/movieimpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace media {

namespace {

// A compressed stream needs a little sound before the wanted sample to settle
// (MP3's bit reservoir, AAC's overlap); seek that far ahead of it.
constexpr double kPrerollSeconds = 0.2;
// Below this, decoding from the beginning is cheaper than any seek.
constexpr double kNoSeekBelowSeconds = 1.0;

// A resampler's filter must be full before its output is the same as that
// of a resampler that has run from the beginning: this many samples at the
// lower of the two rates fill it four times over at the precision used.
constexpr int64_t kPrimingSamples = 1024;
// SoX's "very high quality": a 28-bit precise filter, whose passband is
// flat to the end (Chebyshev), so that 20 kHz comes out at its level and
// nothing of a conversion's images is left above -170 dBFS.
constexpr double kResamplerPrecision = 28;

bool isPcm(AVCodecID id) {
    return av_get_exact_bits_per_sample(id) > 0;
}

// A float file can hold what is no sound at all: NaN, infinities, values
// far past full scale. The resampler's filter would spread one such sample
// over hundreds, and a server that mixes in float hands them on to every
// other program on the device, whose sound they wipe out. What is not a
// number becomes silence, and overs are clipped at full scale, as any
// converter clips a float file's overs. Integer formats cannot pass it.
template <typename T> bool tameable(const T* p, size_t n) {
    return std::any_of(p, p + n, [](T v) { return !(v >= T(-1) && v <= T(1)); });
}
template <typename T> void tame(T* p, size_t n) {
    for (T* q = p; q != p + n; ++q)
        *q = std::isfinite(*q) ? std::clamp(*q, T(-1), T(1)) : T(0);
}
template <typename T> bool tamePlanes(AVFrame* f, bool planar) {
    const size_t planes = planar ? size_t(f->ch_layout.nb_channels) : 1;
    const size_t n = size_t(f->nb_samples) * (planar ? 1 : size_t(f->ch_layout.nb_channels));
    bool wild = false;
    for (size_t c = 0; c < planes && !wild; ++c)
        wild = tameable(reinterpret_cast<const T*>(f->extended_data[c]), n);
    if (!wild)
        return true;
    if (av_frame_make_writable(f) < 0) // the decoder's buffer may be shared
        return false;
    for (size_t c = 0; c < planes; ++c)
        tame(reinterpret_cast<T*>(f->extended_data[c]), n);
    return true;
}

bool tameSamples(AVFrame* f) {
    switch (f->format) {
    case AV_SAMPLE_FMT_FLT:
        return tamePlanes<float>(f, false);
    case AV_SAMPLE_FMT_FLTP:
        return tamePlanes<float>(f, true);
    case AV_SAMPLE_FMT_DBL:
        return tamePlanes<double>(f, false);
    case AV_SAMPLE_FMT_DBLP:
        return tamePlanes<double>(f, true);
    default:
        return true;
    }
}

// The resampler's filter rings past full scale on a full-scale edge; the
// output gets nothing beyond it either.
void clipToFullScale(float* p, size_t n) {
    for (float* q = p; q != p + n; ++q)
        *q = std::clamp(*q, -1.0f, 1.0f);
}

} // namespace

thread_local int64_t DecodingSession::sessionsOnThisThread = 0;

bool DecodingSession::open(const FileMovie::Impl& movie, int64_t startSample, int outRate,
                           ff::Interrupt interrupt, ff::Input input, Limits limits) {
    ++sessionsOnThisThread;
    if (!plausible(outRate, kChannels)) {
        error_ = QStringLiteral("impossible output rate: %1 Hz").arg(outRate);
        return false;
    }
    outRate_ = outRate;
    limits_ = limits;
    rearm_ = interrupt.deadline == ff::Interrupt::Clock::time_point::max();
    if (rearm_)
        rearm(interrupt);
    return init(movie, primeFor(movie.sampleRate, std::max<int64_t>(startSample, 0)), std::move(input),
                std::move(interrupt));
}

int64_t DecodingSession::primeFor(int sourceRate, int64_t startSample) {
    primingFrames_ = dropFrames_ = 0;
    if (sourceRate <= 0 || sourceRate == outRate_ || startSample == 0)
        return startSample;
    // The output instants of a session from the beginning fall on the
    // source's samples every unitSource samples (unitFrames output frames).
    // Starting the resampler on such a sample, far enough back to fill its
    // filter, and dropping what comes before the wanted frame gives the very
    // frames a session from the beginning gives; one started at the wanted
    // sample would start without history, and the hand-over from another
    // session to it would click.
    const int64_t g = std::gcd(int64_t(sourceRate), int64_t(outRate_));
    const int64_t unitSource = sourceRate / g, unitFrames = outRate_ / g;
    // The first output instant at or after the wanted sample.
    const int64_t frame = (startSample * unitFrames + unitSource - 1) / unitSource;
    const int64_t lower = std::min(sourceRate, outRate_);
    const int64_t history = (kPrimingSamples * sourceRate + lower - 1) / lower;
    const int64_t units = std::max<int64_t>(startSample - history, 0) / unitSource;
    primingFrames_ = dropFrames_ = frame - units * unitFrames;
    return units * unitSource;
}

void DecodingSession::dropPriming(size_t from, int frames) {
    const int64_t n = std::min<int64_t>(dropFrames_, frames);
    if (n <= 0)
        return;
    pending_.erase(pending_.begin() + ptrdiff_t(from),
                   pending_.begin() + ptrdiff_t(from + size_t(n) * kChannels));
    dropFrames_ -= n;
}

int64_t DecodingSession::readPosition() const {
    return input_ && input_->pb ? avio_tell(input_->pb) : -1;
}

void DecodingSession::arm() {
    if (rearm_ && input_)
        rearm(input_.interrupt());
}

void DecodingSession::rearm(ff::Interrupt& interrupt) {
    const auto now = ff::Interrupt::Clock::now();
    interrupt.deadline = now + kCallDeadline;
    interrupt.waitBound = now + Engine::kOpenWaitLimit;
    interrupt.waitedNs->store(0, std::memory_order_relaxed);
}

DecodingSession::~DecodingSession() = default;

void DecodingSession::fail(const QString& what, int averror, Stage why) {
    error_ = averror ? QStringLiteral("%1: %2").arg(what, ff::errorText(averror)) : what;
    stage_ = why;
}

bool DecodingSession::overBudget() {
    if ((limits_.bytes >= 0 && bytesRead_ > limits_.bytes) ||
        (limits_.samples >= 0 && samplesDecoded_ > limits_.samples)) {
        fail(QStringLiteral("gave up: too much to read"), 0, Stage::GaveUp);
        return true;
    }
    return false;
}

bool DecodingSession::fileStillThere() {
    if (movie_->unchanged())
        return true;
    fail(QStringLiteral("the file has changed since it was opened"), 0, Stage::FileChanged);
    return false;
}

bool DecodingSession::init(const FileMovie::Impl& movie, int64_t startSample, ff::Input input,
                           ff::Interrupt interrupt) {
    movie_ = &movie;
    stream_ = movie.streamIndex;
    timeBase_ = movie.timeBase;
    sourceRate_ = movie.sampleRate;
    end_ = movie.endSample;

    if (!input) {
        // The parameters below describe the file as it was opened; a file
        // rewritten since would decode as noise or at the wrong speed.
        if (!fileStillThere())
            return false;
        QString why;
        input = ff::Input::open(movie.localPath, movie.inputFormat, std::move(interrupt), &why);
        if (!input) {
            fail(QStringLiteral("cannot open: %1").arg(why), 0);
            return false;
        }
        // What the descriptor reads must be the file itself, not one put in
        // its place between the look and the open.
        if (FileStamp::of(input.file()) != movie.stamp || !fileStillThere()) {
            fail(QStringLiteral("the file has changed since it was opened"), 0, Stage::FileChanged);
            return false;
        }
        // Some containers only announce their streams while being read.
        if (stream_ >= int(input->nb_streams) ||
            input->streams[stream_]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            const int ret = avformat_find_stream_info(input.get(), nullptr);
            if (ret < 0) {
                fail(QStringLiteral("cannot read stream information"), ret);
                return false;
            }
        }
        if (stream_ >= int(input->nb_streams)) {
            fail(QStringLiteral("the sound stream has gone"), 0);
            return false;
        }
        origin_ = movie.firstSample;
    }
    input_ = std::move(input);
    // What the stream holds was settled when the file was opened, and the
    // decoder is set up from that. Left alone, a reader that is unsure of a
    // stream (a WAV's PCM could be S/PDIF) probes it again from wherever the
    // session starts, buffering up to 5 MB ahead: in a long WAV a quarter of
    // a second of CPU before the first sample, and a start from the middle
    // that comes late. The smallest size ends that probe at the first packet.
    // FFmpeg's ADTS reader, which needs no such probe, looks for the next
    // frame after damage only within the first probesize bytes of the file:
    // there the size must cover the file.
    adts_ = std::strcmp(input_->iformat->name, "aac") == 0;
    adtsNext_ = -1;
    input_->probesize = adts_ ? std::numeric_limits<int64_t>::max() : 32;
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        input_->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodecParameters* par = movie.codecpar ? movie.codecpar.get() : input_->streams[stream_]->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec) {
        fail(QStringLiteral("no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(par->codec_id))), 0);
        return false;
    }
    codec_.reset(avcodec_alloc_context3(dec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!codec_ || !packet_ || !frame_) {
        fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
        return false;
    }
    int ret = avcodec_parameters_to_context(codec_.get(), par);
    if (ret < 0) {
        fail(QStringLiteral("cannot set up the decoder"), ret);
        return false;
    }
    // Lets the decoder move timestamps along with the samples it trims.
    codec_->pkt_timebase = timeBase_;
    ret = avcodec_open2(codec_.get(), dec, nullptr);
    if (ret < 0) {
        fail(QStringLiteral("cannot open the decoder"), ret);
        return false;
    }
    if (sourceRate_ <= 0)
        sourceRate_ = codec_->sample_rate;
    if ((codec_->sample_rate > 0 || codec_->ch_layout.nb_channels > 0) &&
        !plausible(codec_->sample_rate > 0 ? codec_->sample_rate : sourceRate_,
                   codec_->ch_layout.nb_channels > 0 ? codec_->ch_layout.nb_channels : 1)) {
        fail(QStringLiteral("impossible sound: %1 Hz, %2 channels")
                 .arg(codec_->sample_rate)
                 .arg(codec_->ch_layout.nb_channels),
             0);
        return false;
    }
    return seekTo(startSample);
}

bool DecodingSession::seekTo(int64_t startSample) {
    target_ = std::max<int64_t>(startSample, 0);
    place_ = Place::Start;
    const bool pcm = isPcm(codec_->codec_id);
    if (!movie_->exactSeek)
        maySeek_ = false;
    if (!maySeek_ || target_ == 0 || sourceRate_ <= 0 ||
        (!pcm && target_ < kNoSeekBelowSeconds * sourceRate_))
        return true;
    if (!origin_)
        return true; // only the session that opens the file has no origin, and it starts at 0
    const int64_t preroll = pcm ? 0 : int64_t(kPrerollSeconds * sourceRate_);
    const int64_t at = std::max<int64_t>(*origin_ + target_ - preroll, *origin_);
    const int64_t ts = av_rescale_q(at, AVRational{1, sourceRate_}, timeBase_);
    if (avformat_seek_file(input_.get(), stream_, INT64_MIN, ts, ts, 0) < 0)
        return restartWithoutSeeking(); // decode from the beginning and drop what comes before
    avcodec_flush_buffers(codec_.get());
    adtsNext_ = -1;
    place_ = Place::Seeked;
    return true;
}

bool DecodingSession::restartWithoutSeeking() {
    const int64_t target = target_;
    const FileMovie::Impl& movie = *movie_;
    ff::Interrupt interrupt = input_ ? input_.interrupt() : ff::Interrupt{};
    input_ = {};
    codec_.reset();
    swr_.reset();
    swrLayout_.reset();
    swrFormat_ = -1;
    swrRate_ = 0;
    pending_.clear();
    pendingPos_ = 0;
    dropFrames_ = primingFrames_; // the new resampler starts where the first did
    maySeek_ = false;
    stage_ = Stage::Reading;
    nextSample_ = 0;
    fruitless_ = 0;
    return init(movie, target, {}, std::move(interrupt));
}

int DecodingSession::read(float* out, int frames) {
    arm();
    int done = 0;
    while (done < frames) {
        const int avail = pendingFrames();
        if (avail == 0) {
            if (!decodeMore())
                if (pendingFrames() == 0)
                    break;
            continue;
        }
        const int n = std::min(avail, frames - done);
        std::memcpy(out + size_t(done) * kChannels, pending_.data() + pendingPos_,
                    sizeof(float) * n * kChannels);
        pendingPos_ += size_t(n) * kChannels;
        done += n;
    }
    if (pendingPos_ == pending_.size()) {
        pending_.clear();
        pendingPos_ = 0;
    }
    return done;
}

int64_t DecodingSession::decodeToEnd() {
    measureOnly_ = true;
    arm();
    while (decodeMore()) {
    }
    return place_ == Place::Playing ? nextSample_ : 0;
}

bool DecodingSession::decodeMore() {
    if (!running())
        return false;
    const int ret = avcodec_receive_frame(codec_.get(), frame_.get());
    if (ret == 0)
        return takeFrame();
    if (ret == AVERROR_EOF)
        return drained();
    if (ret != AVERROR(EAGAIN)) {
        // A broken frame: skip it, as a player would.
        return stillPatient();
    }
    if (stage_ == Stage::Draining) // the decoder wants input after having been drained
        return drained();
    return sendPacket();
}

bool DecodingSession::drained() {
    if (flushResampler()) {
        stage_ = Stage::Ended;
        foundEnd();
    }
    return false;
}

void DecodingSession::foundEnd() {
    // The end of the sound, found by playing to it (not by a look at the
    // file while it opens, which has a budget): the movie's length from now
    // on. Positions are exact here, as only exact seeks are made.
    if (!measureOnly_ && limits_.bytes < 0 && limits_.samples < 0 && place_ == Place::Playing &&
        nextSample_ > 0)
        movie_->decodedEnd.store(nextSample_, std::memory_order_relaxed);
}

bool DecodingSession::takeFrame() {
    fruitless_ = 0;
    const AVFrame* f = frame_.get();
    const int nb = f->nb_samples;
    samplesDecoded_ += nb;
    if (overBudget()) {
        av_frame_unref(frame_.get());
        return false;
    }
    const int rate = f->sample_rate > 0 ? f->sample_rate : sourceRate_;
    // The first frame of a session (or after a seek) says where it is;
    // from then on samples are counted, as timestamps of streams without
    // an index are only estimates.
    int64_t start = nextSample_;
    if (place_ == Place::Start || place_ == Place::Seeked) {
        const int64_t ts = f->best_effort_timestamp;
        const int64_t s =
            ts != AV_NOPTS_VALUE && rate > 0 ? av_rescale_q(ts, timeBase_, AVRational{1, rate}) : 0;
        if (!origin_)
            origin_ = s;
        start = place_ == Place::Seeked ? s - *origin_ : 0;
        if (start > target_) {
            // The seek landed past the wanted sample (an estimated index):
            // only decoding from the beginning reaches it exactly.
            av_frame_unref(frame_.get());
            return restartWithoutSeeking();
        }
        place_ = Place::Skipping;
    }
    // Positions count at the source rate; a stream put together from pieces
    // at other rates has frames at theirs, which the resampler follows.
    const auto toSource = [&](int64_t n) {
        return rate == sourceRate_ ? n : av_rescale(n, sourceRate_, rate);
    };
    const auto toFrame = [&](int64_t n) {
        return rate == sourceRate_ ? n : av_rescale(n, rate, sourceRate_);
    };
    int count = nb;
    const bool lastWanted = end_ > 0 && start + toSource(count) >= end_;
    if (lastWanted)
        count = int(std::clamp<int64_t>(toFrame(end_ - start), 0, nb));
    nextSample_ = start + toSource(count);
    int skip = 0;
    if (place_ == Place::Skipping) {
        if (nextSample_ <= target_) {
            skip = count;
        } else {
            skip = int(std::clamp<int64_t>(toFrame(target_ - start), 0, count));
            place_ = Place::Playing;
        }
    }
    bool ok = true;
    if (count > skip && !measureOnly_) {
        ok = tameSamples(frame_.get());
        if (!ok)
            fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
        else
            ok = convert(frame_.get(), skip, count - skip);
    }
    av_frame_unref(frame_.get());
    if (ok && lastWanted) {
        // The rest of the stream lies past the stated end.
        ok = flushResampler();
        if (ok)
            stage_ = Stage::Ended;
    }
    return ok;
}

bool DecodingSession::sendPacket() {
    // Checked before every read (a stat costs about a microsecond): the
    // next bytes may already be those of another file.
    if (!fileStillThere())
        return false;
    if (input_.interrupt().due()) {
        fail(input_.interrupt().reason(), 0);
        return false;
    }
    int ret = av_read_frame(input_.get(), packet_.get());
    if (ret == AVERROR_EXIT) {
        fail(input_.interrupt().reason(), 0);
        return false;
    }
    if (ret < 0 && ret != AVERROR_EOF && !(input_->pb && avio_feof(input_->pb))) {
        // A damaged packet (a sample the index puts past the end, a frame
        // header that lies): the reader has moved past it, and what follows
        // may be sound again, as a player would find.
        error_ = QStringLiteral("damaged packet skipped: %1").arg(ff::errorText(ret));
        return stillPatient();
    }
    if (ret < 0) {
        // The end of the file, or a truncated one: let the decoder give out what it holds.
        if (ret != AVERROR_EOF)
            error_ = QStringLiteral("reading stopped: %1").arg(ff::errorText(ret));
        stage_ = Stage::Draining;
        ret = avcodec_send_packet(codec_.get(), nullptr);
        if (ret < 0 && ret != AVERROR_EOF)
            return drained();
        return true;
    }
    bytesRead_ += packet_->size;
    if (overBudget()) {
        av_packet_unref(packet_.get());
        return false;
    }
    if (packet_->stream_index == stream_ && adts_ && !inStepWithFrames()) {
        av_packet_unref(packet_.get());
        return stillPatient();
    }
    if (packet_->stream_index == stream_) {
        if (!firstPacket_ && packet_->pts != AV_NOPTS_VALUE && sourceRate_ > 0)
            firstPacket_ = av_rescale_q(packet_->pts, timeBase_, AVRational{1, sourceRate_});
        if (firstPacketPos_ < 0)
            firstPacketPos_ = packet_->pos;
        ret = avcodec_send_packet(codec_.get(), packet_.get());
        if (ret < 0 && ret != AVERROR(EAGAIN))
            error_ = QStringLiteral("damaged packet: %1").arg(ff::errorText(ret));
    }
    av_packet_unref(packet_.get());
    return stillPatient();
}

// FFmpeg's ADTS reader takes any twelve set bits after damage for a frame
// header, and the size that follows at its word: a few bytes of junk can
// swallow many whole frames behind them, more or fewer with each encoder's
// bytes. The length was counted from the frames that the header after each
// confirms, so reading keeps to those: a packet that is not the frame the
// file holds where the last one ended is dropped, and reading goes on at the
// next confirmed frame.
bool DecodingSession::inStepWithFrames() {
    const int64_t end = input_->pb ? avio_size(input_->pb) : -1;
    if (adtsNext_ < 0) {
        // The first packet of a session, or the first after a seek.
        if (packet_->size < scan::kAdtsHeader || packet_->pos < 0 ||
            scan::adtsFrameSize(packet_->data) != packet_->size)
            return true;
        std::memcpy(adtsLike_.data(), packet_->data, adtsLike_.size());
        adtsNext_ = packet_->pos + packet_->size;
        return true;
    }
    std::array<uint8_t, scan::kAdtsHeader> head{};
    if (input_.readAt(adtsNext_, head.data(), int64_t(head.size())) == int64_t(head.size()) &&
        packet_->size >= int(head.size()) && scan::adtsFrameSize(head.data()) == packet_->size &&
        (end < 0 || adtsNext_ + packet_->size <= end) &&
        std::memcmp(head.data(), packet_->data, head.size()) == 0) {
        adtsNext_ += packet_->size;
        return true;
    }
    if (end < 0)
        return true; // nowhere to look: as FFmpeg reads it
    const scan::Read read = [this](int64_t at, uint8_t* buf, int64_t size) {
        return input_.readAt(at, buf, size);
    };
    const int64_t next = scan::nextAdtsFrame(read, adtsNext_, end, adtsLike_.data());
    const int64_t at = next >= 0 ? next : end;
    if (avio_seek(input_->pb, at, SEEK_SET) < 0)
        return true;
    avformat_flush(input_.get());
    error_ = QStringLiteral("damaged frames skipped");
    adtsNext_ = at;
    return false;
}

bool DecodingSession::stillPatient() {
    if (++fruitless_ <= limits_.patience)
        return true;
    fail(QStringLiteral("no sound decoded in %1 packets").arg(limits_.patience), 0, Stage::GaveUp);
    // A damaged stream with no sound for that long: what played is all of it.
    foundEnd();
    return false;
}

bool DecodingSession::ensureResampler(const AVFrame* frame) {
    ff::ChannelLayout layout;
    int ret = 0;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(layout.get(), std::max(frame->ch_layout.nb_channels, 1));
    else
        ret = av_channel_layout_copy(layout.get(), &frame->ch_layout);
    if (ret < 0) {
        fail(QStringLiteral("bad channel layout"), ret);
        return false;
    }
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : sourceRate_;
    if (!plausible(rate, layout->nb_channels)) {
        fail(QStringLiteral("impossible sound: %1 Hz, %2 channels").arg(rate).arg(layout->nb_channels), 0);
        return false;
    }
    if (swr_ && frame->format == swrFormat_ && rate == swrRate_ &&
        !av_channel_layout_compare(layout.get(), swrLayout_.get()))
        return true;
    if (swr_ && !flushResampler())
        return false;

    QString why;
    ff::SwrPtr swr = makeResampler(layout.get(), frame->format, rate, true, &ret, &why);
    if (!swr) // a libswresample built without SoX's resampler: its own engine still plays the sound
        swr = makeResampler(layout.get(), frame->format, rate, false, &ret, &why);
    if (!swr) {
        fail(why, ret);
        return false;
    }
    swr_ = std::move(swr);
    swrLayout_ = std::move(layout);
    swrFormat_ = frame->format;
    swrRate_ = rate;
    return true;
}

ff::SwrPtr DecodingSession::makeResampler(AVChannelLayout* layout, int format, int rate, bool soxr,
                                          int* error, QString* why) const {
    *why = QStringLiteral("cannot set up resampling");
    SwrContext* raw = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int ret = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, outRate_, layout, AVSampleFormat(format),
                                  rate, 0, nullptr);
    ff::SwrPtr swr(raw);
    if (ret < 0 || !swr) {
        *error = ret < 0 ? ret : AVERROR(ENOMEM);
        return nullptr;
    }
    if (soxr && rate != outRate_) {
        ret = av_opt_set_int(swr.get(), "resampler", SWR_ENGINE_SOXR, 0);
        if (ret >= 0)
            ret = av_opt_set_double(swr.get(), "precision", kResamplerPrecision, 0);
        if (ret >= 0)
            ret = av_opt_set_int(swr.get(), "cheby", 1, 0);
        if (ret < 0) {
            *error = ret;
            return nullptr;
        }
    }
    // The standard downmix adds the centre and the surrounds into each side,
    // so the same sound in every channel would come out up to 3 times as
    // loud and clip: scale it so that no output can pass full scale.
    ret = av_opt_set_double(swr.get(), "rematrix_maxval", 1.0, 0);
    const int n = layout->nb_channels;
    if (ret >= 0 && (n == 1 || layout->order == AV_CHANNEL_ORDER_UNSPEC)) {
        // A mono file sounds at its own level on both sides, not 3 dB down.
        // Channels with no known places are averaged into both sides.
        std::vector<double> matrix(size_t(2 * n), 1.0 / n);
        ret = swr_set_matrix(swr.get(), matrix.data(), n);
    }
    if (ret < 0) {
        *error = ret;
        return nullptr;
    }
    ret = swr_init(swr.get());
    if (ret < 0) {
        *error = ret;
        *why = QStringLiteral("cannot start resampling");
        return nullptr;
    }
    return swr;
}

bool DecodingSession::convert(const AVFrame* frame, int skip, int count) {
    if (!ensureResampler(frame))
        return false;
    const auto format = AVSampleFormat(frame->format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = frame->ch_layout.nb_channels;
    std::vector<const uint8_t*> in(size_t(std::max(channels, 1)));
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels; ++c)
            in[size_t(c)] = frame->extended_data[c] + size_t(skip) * bytes;
    } else {
        in[0] = frame->extended_data[0] + size_t(skip) * bytes * channels;
    }
    const int room = swr_get_out_samples(swr_.get(), count);
    if (room < 0) {
        fail(QStringLiteral("resampling failed"), room);
        return false;
    }
    const size_t old = pending_.size();
    pending_.resize(old + size_t(room) * kChannels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + old);
    const int got = swr_convert(swr_.get(), &out, room, in.data(), count);
    if (got < 0) {
        pending_.resize(old);
        fail(QStringLiteral("resampling failed"), got);
        return false;
    }
    pending_.resize(old + size_t(got) * kChannels);
    clipToFullScale(pending_.data() + old, size_t(got) * kChannels);
    dropPriming(old, got);
    return true;
}

bool DecodingSession::flushResampler() {
    if (!swr_)
        return true;
    const int room = swr_get_out_samples(swr_.get(), 0);
    if (room < 0) {
        fail(QStringLiteral("resampling failed"), room);
        return false;
    }
    if (room == 0)
        return true;
    const size_t old = pending_.size();
    pending_.resize(old + size_t(room) * kChannels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + old);
    const int got = swr_convert(swr_.get(), &out, room, nullptr, 0);
    pending_.resize(old + size_t(std::max(got, 0)) * kChannels);
    if (got < 0) {
        fail(QStringLiteral("resampling failed"), got);
        return false;
    }
    clipToFullScale(pending_.data() + old, size_t(got) * kChannels);
    dropPriming(old, got);
    return true;
}

} // namespace media
