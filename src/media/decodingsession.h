#pragma once

#include "media/ffmpeg.h"
#include "media/movie.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace media {

// One decoding session on a movie's sound: packets in, interleaved float
// stereo at an output rate out. The engine under both ways of decoding: a
// playing session (Decoder) and a look at a file while it opens (Probe);
// nothing else uses it. Not thread-safe; one thread at a time.
class DecodingSession {
public:
    // The output rate where none other is known.
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // What real sound uses. Numbers outside come from a damaged header, and
    // building a resampler for them would take seconds and gigabytes.
    static constexpr int kMinSourceRate = 1000;
    static constexpr int kMaxSourceRate = 768000;
    static constexpr int kMaxSourceChannels = 32;
    static bool plausible(int rate, int channels) {
        return rate >= kMinSourceRate && rate <= kMaxSourceRate && channels >= 1 &&
               channels <= kMaxSourceChannels;
    }

    // How long one call may take when the caller sets no deadline of its
    // own: opening, or one read(). As for an open, waiting for the file
    // system does not count, up to Engine::kOpenWaitLimit.
    static constexpr std::chrono::seconds kCallDeadline{5};

    // What a session may spend on sound it cannot use before it gives up.
    struct Limits {
        // Packets in a row that produced no sound.
        int patience = 2000;
        // Bytes of packets read, and source samples decoded; -1: no limit.
        // A session with a budget never tells the movie where its sound
        // ends, as it may stop before.
        int64_t bytes = -1;
        int64_t samples = -1;
    };

    DecodingSession() = default;
    DecodingSession(const DecodingSession&) = delete;
    DecodingSession& operator=(const DecodingSession&) = delete;
    ~DecodingSession();

    // Starts the session so that its first output sample is the given
    // sample of the source (at the source rate, 0 = first played sample),
    // resampled to outRate: at another rate, the first output frame at or
    // after that sample, the very frame (and every one after it) that a
    // session from the beginning gives there. The session ends, failed, once
    // interrupt is due; without a deadline in it, each call gets
    // kCallDeadline. input, if given, is an already opened and probed
    // container of the movie's file, with its own interrupt. The movie must
    // outlive the session. False, with error() saying why, when it cannot
    // start.
    bool open(const FileMovie::Impl& movie, int64_t startSample, int outRate, ff::Interrupt interrupt,
              ff::Input input, Limits limits);

    // How many sessions the calling thread has opened.
    static int64_t sessionsOpenedHere() { return sessionsOnThisThread; }

    // Fills out with up to frames stereo frames; fewer only at the end of the
    // sound (or when decoding gave up). Returns the number of frames written.
    int read(float* out, int frames);
    QString error() const { return error_; }
    // Whether the session ended because the file is no longer the one the
    // movie was opened from.
    bool fileChanged() const { return stage_ == Stage::FileChanged; }

    // What only a look at a file asks (Probe). The session keeps the few
    // numbers below as it reads anyway; playing never asks for them.

    // Decodes the rest without resampling (only to find out where the sound
    // ends) and returns that source position, or 0 if nothing decoded.
    int64_t decodeToEnd();
    // Whether the session stopped at its budget or its patience rather than
    // at the end.
    bool gaveUp() const { return stage_ == Stage::GaveUp; }
    // The stream time (source samples) of the first frame this session decoded.
    int64_t origin() const { return origin_.value_or(0); }
    // The stream time (source samples) of the first packet this session read,
    // if it had one.
    std::optional<int64_t> firstPacket() const { return firstPacket_; }
    // The byte position of the first packet of the sound stream; -1 if unknown.
    int64_t firstPacketPos() const { return firstPacketPos_; }
    // How far into the file the session has read, including what the
    // container reader holds ahead; -1 if unknown.
    int64_t readPosition() const;
    // The container the session reads.
    const ff::Input& input() const { return input_; }

private:
    static thread_local int64_t sessionsOnThisThread;

    // Where the session stands in its sound. It only ever moves down the
    // list, except that a seek gone wrong starts over at Start.
    enum class Place {
        Start,    // decoding from the beginning: the first frame is sample 0
        Seeked,   // a container seek moved it: the first frame's timestamp tells where
        Skipping, // placed; frames before the wanted sample are dropped
        Playing,  // the wanted sample has been reached: frames go out
    };
    // How far the reading has come, and, once it has stopped, why. Only
    // Reading and Draining decode.
    enum class Stage {
        Reading,     // packets go in, frames come out
        Draining,    // the container has no more: the decoder gives out what it holds
        Ended,       // the end of the sound
        Failed,      // an error that no later packet can mend
        GaveUp,      // over its budget or out of patience
        FileChanged, // the file is no longer the one the movie was opened from
    };
    bool running() const { return stage_ == Stage::Reading || stage_ == Stage::Draining; }

    bool init(const FileMovie::Impl& movie, int64_t startSample, ff::Input input, ff::Interrupt interrupt);
    void arm();
    static void rearm(ff::Interrupt& interrupt);
    bool seekTo(int64_t startSample);
    bool restartWithoutSeeking();
    bool decodeMore();
    bool takeFrame();
    bool sendPacket();
    bool drained();
    bool convert(const AVFrame* frame, int skip, int count);
    bool flushResampler();
    bool ensureResampler(const AVFrame* frame);
    // A resampler from the frames' format to the output's; soxr: SoX's engine
    // at very high quality (used only where the rates differ), else
    // libswresample's own. Null with the reason when it cannot be made.
    ff::SwrPtr makeResampler(AVChannelLayout* layout, int format, int rate, bool soxr, int* error,
                             QString* why) const;
    // Where the session's resampler starts so that its output, from the
    // first output frame at or after startSample on, is that of a session
    // from the beginning; sets what is dropped before that frame.
    int64_t primeFor(int sourceRate, int64_t startSample);
    // Drops output frames that precede the wanted one, from the frames just
    // added at pending_[from].
    void dropPriming(size_t from, int frames);
    int pendingFrames() const { return int((pending_.size() - pendingPos_) / kChannels); }
    void fail(const QString& what, int averror, Stage why = Stage::Failed);
    bool overBudget();
    // Counts a packet or a frame that gave no sound; false once the
    // session has given up for it.
    bool stillPatient();
    // Tells the movie where its sound ends, once a playing session knows.
    void foundEnd();
    bool inStepWithFrames();
    bool fileStillThere();

    const FileMovie::Impl* movie_ = nullptr;
    Place place_ = Place::Start;
    Stage stage_ = Stage::Reading;
    bool maySeek_ = true;      // false for inexact seeks and after a seek landed past its target
    bool measureOnly_ = false; // decodeToEnd(): count samples, resample nothing
    int stream_ = -1;
    int sourceRate_ = 0;
    int outRate_ = kRate;
    AVRational timeBase_{0, 1};
    ff::Input input_;
    bool rearm_ = false; // each call gets a deadline of its own
    ff::CodecPtr codec_;
    ff::PacketPtr packet_;
    ff::FramePtr frame_;
    ff::SwrPtr swr_;
    ff::ChannelLayout swrLayout_;
    int swrFormat_ = -1;
    int swrRate_ = 0;
    int64_t primingFrames_ = 0; // output frames made before the wanted one
    int64_t dropFrames_ = 0;    // of those, still to be dropped

    std::vector<float> pending_;
    size_t pendingPos_ = 0;

    // Unknown only for the session that opens the file, until its first frame.
    std::optional<int64_t> origin_;
    int64_t target_ = 0;     // first wanted sample, relative to origin
    int64_t nextSample_ = 0; // where the next frame starts
    int64_t end_ = 0;        // no sound from here on; 0: none
    std::optional<int64_t> firstPacket_;
    int64_t firstPacketPos_ = -1;
    Limits limits_;
    int fruitless_ = 0;
    int64_t bytesRead_ = 0;
    int64_t samplesDecoded_ = 0;
    // A raw ADTS stream: where the next frame starts, -1 until a packet has
    // said; and a header of the stream's own.
    bool adts_ = false;
    int64_t adtsNext_ = -1;
    std::array<uint8_t, 7> adtsLike_{};
    QString error_;
};

} // namespace media
