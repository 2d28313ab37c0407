#pragma once

// Ownership of FFmpeg objects. Every FFmpeg allocation in this layer lives in
// one of these smart pointers, so an early return never leaks a context.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QString>
#include <memory>

namespace media::ff {

struct FormatDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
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

using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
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

// The text of an AVERROR code, for error reasons and diagnostics.
QString errorText(int averror);

} // namespace media::ff
