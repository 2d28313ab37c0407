#include "media/framescan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace media::scan {

namespace {

// The stream in slices, so that a pass over a long file is a few thousand
// reads and not one per frame.
class Window {
public:
    Window(const Read& read, int64_t to) : read_(read), to_(to), buf_(kSize) {}

    // n bytes at pos, or null when they are not there (past the end, or
    // the read failed).
    const uint8_t* at(int64_t pos, int n) {
        if (pos < 0 || pos + n > to_)
            return nullptr;
        if (pos < start_ || pos + n > start_ + len_) {
            const int64_t got = read_(pos, buf_.data(), std::min<int64_t>(kSize, to_ - pos));
            if (got < 0) {
                failed_ = true;
                return nullptr;
            }
            start_ = pos;
            len_ = got;
            if (pos + n > start_ + len_)
                return nullptr;
        }
        return buf_.data() + (pos - start_);
    }
    bool failed() const { return failed_; }

private:
    static constexpr int64_t kSize = 256 * 1024;
    const Read& read_;
    int64_t to_;
    std::vector<uint8_t> buf_;
    int64_t start_ = 0, len_ = 0;
    bool failed_ = false;
};

struct Frame {
    int size = 0;
    int samples = 0;
    int rate = 0;
    uint32_t kind = 0; // the header fields that stay the same from frame to frame
    // Of those, the ones that stay the same through the whole stream: a
    // stream put together from pieces changes its rate (and its channels,
    // which the kind leaves out) from one piece to the next, and the
    // decoder follows, but not its layer or profile.
    uint32_t family = 0;
};

// An ADTS header: 0xFFF, MPEG version, layer 0, protection, profile,
// sampling index, ..., 13 bits of frame length, ..., raw data blocks.
std::optional<Frame> adtsFrame(const uint8_t* p) {
    if (p[0] != 0xff || (p[1] & 0xf6) != 0xf0)
        return std::nullopt;
    static constexpr int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    const int rate = kRates[(p[2] >> 2) & 0x0f];
    const int size = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
    const bool crc = !(p[1] & 0x01);
    if (!rate || size < kAdtsHeader + (crc ? 2 : 0))
        return std::nullopt;
    const int blocks = (p[6] & 0x03) + 1;
    // Profile and sampling index; FFmpeg's decoder takes a new channel
    // configuration in its stride.
    const uint32_t kind = uint32_t(p[2] & 0xfc);
    return Frame{size, 1024 * blocks, rate, kind, uint32_t(p[2] & 0xc0)};
}

// An MPEG audio header: 11 bits of sync, version, layer, protection,
// bit rate, sampling rate, padding.
constexpr int kMpaHeader = 4;
std::optional<Frame> mpaFrame(const uint8_t* p) {
    const uint32_t h = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if ((h & 0xffe00000) != 0xffe00000)
        return std::nullopt;
    const int version = (h >> 19) & 3;        // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 4 - int((h >> 17) & 3); // 4: reserved
    const int bitRateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    const int padding = (h >> 9) & 1;
    // A free bit rate states no frame size.
    if (version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const bool lsf = version != 3;
    static constexpr int kKbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    const int bitRate = kKbps[lsf ? 1 : 0][layer - 1][bitRateIndex] * 1000;
    Frame f;
    f.rate = rate;
    if (layer == 1) {
        f.samples = 384;
        f.size = (12 * bitRate / rate + padding) * 4;
    } else {
        f.samples = layer == 3 && lsf ? 576 : 1152;
        f.size = (layer == 3 && lsf ? 72 : 144) * bitRate / rate + padding;
    }
    // What the demuxer keeps the same from frame to frame: version, layer
    // and sampling rate.
    f.kind = h & (0xffe00000u | (3u << 19) | (3u << 17) | (3u << 10));
    f.family = h & (0xffe00000u | (3u << 17));
    return f;
}

// Adds what frames at rate decode to, at the rate of the first frame.
void addSamples(Count& c, std::vector<std::pair<int, int64_t>>& byRate, int rate, int samples) {
    if (!c.sampleRate)
        c.sampleRate = rate;
    auto at = std::find_if(byRate.begin(), byRate.end(), [rate](const auto& r) { return r.first == rate; });
    if (at == byRate.end())
        at = byRate.insert(byRate.end(), {rate, 0});
    at->second += samples;
    c.samples = 0;
    for (const auto& [r, n] : byRate)
        c.samples += r == c.sampleRate ? n : (n * c.sampleRate + r / 2) / r;
}

// Whether the MPEG audio frame at p (of which n bytes are there) is the
// tag an encoder puts first (Xing, Info, VBRI) and no sound: the demuxer
// takes the first as the file's header, and the decoder makes nothing of
// those that pieces put together carry further on.
bool mpaTag(const uint8_t* p, int64_t n) {
    const bool mpeg1 = ((p[1] >> 3) & 3) == 3;
    const bool mono = ((p[3] >> 6) & 3) == 3;
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int crc = (p[1] & 1) ? 0 : 2;
    auto tagAt = [&](int64_t at, const char* tag) { return at + 4 <= n && std::memcmp(p + at, tag, 4) == 0; };
    const int64_t xing = 4 + crc + sideInfo;
    return tagAt(xing, "Xing") || tagAt(xing, "Info") || tagAt(4 + 32, "VBRI");
}

template <typename Parse, typename Silent>
Count count(const Read& read, int64_t from, int64_t to, int headerSize, bool cutDecodes, Parse parse,
            Silent silent) {
    // The frames are read in w; the look at the header after a found one
    // has a window of its own, so that a false header that points far
    // ahead does not make the search read its slice again.
    Window w(read, to), ahead(read, to);
    Count c;
    std::vector<std::pair<int, int64_t>> byRate;
    std::optional<uint32_t> kind, family;
    auto frameIn = [&](Window& in, int64_t pos, std::optional<uint32_t> like) -> std::optional<Frame> {
        const uint8_t* p = in.at(pos, headerSize);
        if (!p)
            return std::nullopt;
        auto f = parse(p);
        if (f && ((family && f->family != *family) || (like && f->kind != *like)))
            return std::nullopt;
        return f;
    };
    // A header found by searching, or one of another kind than the frames
    // before it (the next piece of a stream put together), must be
    // followed by another of its own kind (or by the end): two bytes of
    // sound data look like a header every few kilobytes.
    auto confirmed = [&](int64_t pos, const Frame& f) {
        const int64_t next = pos + f.size;
        return (next <= to && next + headerSize > to) || frameIn(ahead, next, f.kind).has_value();
    };
    int64_t pos = from;
    bool searching = true;
    while (pos + headerSize <= to) {
        std::optional<Frame> f = frameIn(w, pos, std::nullopt);
        if (f && (searching || f->kind != *kind) && !confirmed(pos, *f))
            f.reset();
        if (!f) {
            if (w.failed() || ahead.failed())
                return c;
            searching = true;
            ++pos;
            continue;
        }
        const bool cut = pos + f->size > to;
        if (cut && !cutDecodes)
            break;
        searching = false;
        kind = f->kind;
        family = f->family;
        ++c.frames;
        constexpr int kTagLook = 48;
        const int64_t look = std::min<int64_t>({kTagLook, f->size, to - pos});
        const uint8_t* whole = w.at(pos, int(look));
        if (!whole || !silent(whole, look))
            addSamples(c, byRate, f->rate, f->samples);
        pos += f->size;
        if (cut)
            break;
    }
    c.complete = !w.failed() && !ahead.failed();
    return c;
}

} // namespace

int adtsFrameSize(const uint8_t* header) {
    const auto f = adtsFrame(header);
    return f ? f->size : 0;
}

int64_t nextAdtsFrame(const Read& read, int64_t from, int64_t to, const uint8_t* like) {
    const auto model = adtsFrame(like);
    if (!model)
        return -1;
    Window w(read, to), ahead(read, to);
    auto frameIn = [&](Window& in, int64_t pos) -> std::optional<Frame> {
        const uint8_t* p = in.at(pos, kAdtsHeader);
        auto f = p ? adtsFrame(p) : std::nullopt;
        return f && f->kind == model->kind ? f : std::nullopt;
    };
    for (int64_t pos = std::max<int64_t>(from, 0); pos + kAdtsHeader <= to; ++pos) {
        const auto f = frameIn(w, pos);
        if (f) {
            const int64_t next = pos + f->size;
            if ((next <= to && next + kAdtsHeader > to) || frameIn(ahead, next))
                return pos;
        }
        if (w.failed() || ahead.failed())
            return -1;
    }
    return -1;
}

Count adts(const Read& read, int64_t from, int64_t to) {
    return count(read, from, to, kAdtsHeader, false, adtsFrame,
                 [](const uint8_t*, int64_t) { return false; });
}

Count mpegAudio(const Read& read, int64_t from, int64_t to) {
    return count(read, from, to, kMpaHeader, true, mpaFrame, mpaTag);
}

} // namespace media::scan
