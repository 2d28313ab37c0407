#pragma once

// Ownership of FFmpeg objects. Every FFmpeg allocation in this layer lives in
// one of these owners, so an early return never leaks a context. Containers
// are read only through Input, which decides what a file may make FFmpeg do.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <sys/stat.h>

namespace media::ff {

// FFmpeg's own messages (a damaged frame, an estimated length) never reach
// standard error: the program keeps no log, and the reason for a refusal is
// told in the window. Once per process, before any file is read; harmless to
// call again.
void silenceLog();

struct CodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// A channel layout is a value with a heap part (the map of a custom order),
// so it has an owner like the objects above.
class ChannelLayout {
public:
    ChannelLayout() = default;
    ~ChannelLayout() { av_channel_layout_uninit(&layout_); }
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ChannelLayout(ChannelLayout&& other) noexcept : layout_(other.layout_) { other.layout_ = {}; }
    ChannelLayout& operator=(ChannelLayout&& other) noexcept {
        if (this != &other) {
            av_channel_layout_uninit(&layout_);
            layout_ = other.layout_;
            other.layout_ = {};
        }
        return *this;
    }

    AVChannelLayout* get() { return &layout_; }
    const AVChannelLayout* get() const { return &layout_; }
    const AVChannelLayout* operator->() const { return &layout_; }
    void reset() { av_channel_layout_uninit(&layout_); }

private:
    AVChannelLayout layout_{};
};

// When to call off what FFmpeg is doing for us: once stop is requested, or
// once the deadline has passed. Checked before every read of the file and
// between packets, so no file can hold a thread for longer. Time spent
// waiting for the file system (a slow disk or share that takes seconds to
// deliver) is not working, and moves the deadline on by as much; the waiting
// as a whole ends at waitBound. Copies share what has been waited, as one
// look at a file goes through several readers.
struct Interrupt {
    using Clock = std::chrono::steady_clock;
    std::stop_token stop;
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point waitBound = Clock::time_point::max();
    std::shared_ptr<std::atomic<int64_t>> waitedNs = std::make_shared<std::atomic<int64_t>>(0);

    bool due() const {
        if (stop.stop_requested())
            return true;
        const Clock::time_point now = Clock::now();
        return now >= waitBound ||
               (deadline != Clock::time_point::max() &&
                now - std::chrono::nanoseconds(waitedNs->load(std::memory_order_relaxed)) >= deadline);
    }
    // Runs call, a call into the file system, and counts its time as waiting.
    template <typename Call> auto waitFor(Call&& call) const {
        const Clock::time_point from = Clock::now();
        auto result = call();
        waitedNs->fetch_add(std::chrono::nanoseconds(Clock::now() - from).count(), std::memory_order_relaxed);
        return result;
    }
    // The reason for a refusal that due() caused.
    QString reason() const;
};

// A container read from one regular file, through a descriptor of our own.
// FFmpeg gets the bytes of that file and nothing else: only the demuxers of
// the formats we play, no protocol of its own, no second file (a playlist,
// a concat script or a reference in a movie cannot make it open anything),
// and every read is checked against the interrupt first. Not thread-safe.
class Input {
public:
    // The demuxers we play, as FFmpeg 5.1 and 7.1 name them: WAV (also BWF
    // and RF64), AIFF/AIFC, MP3 and the other raw MPEG audio layers, ADTS
    // AAC, MP4/M4A/MOV, and MPEG program streams (.mpg, whose sound is MPEG
    // audio).
    static constexpr const char* kFormats = "wav,aiff,mp3,aac,mov,mpeg";

    // Opens path as format, or as whichever of kFormats it looks like when
    // format is null. A path that is not a regular file when it is opened is
    // refused without a byte read. On failure the Input is empty and error,
    // if given, says why.
    static Input open(const QByteArray& path, const AVInputFormat* format, Interrupt interrupt,
                      QString* error);

    Input();
    ~Input();
    Input(Input&&) noexcept;
    Input& operator=(Input&&) noexcept;

    explicit operator bool() const;
    AVFormatContext* get() const;
    AVFormatContext* operator->() const { return get(); }
    // What the descriptor reads, as fstat saw it when it was opened.
    const struct stat& file() const;
    // Reads up to size bytes at offset at of the file, without moving the
    // container's own reading; the count read (0 at the end) or an AVERROR.
    // The interrupt is checked first.
    int64_t readAt(int64_t at, uint8_t* buf, int64_t size) const;
    // The checks for every later read; a session re-arms its deadline here.
    Interrupt& interrupt();
    const Interrupt& interrupt() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// The text of an AVERROR code, for error reasons and diagnostics.
QString errorText(int averror);

} // namespace media::ff
