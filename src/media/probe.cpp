#include "media/probe.h"

#include "media/movieimpl.h"

namespace media {

namespace {

// What each look at a file may read.
constexpr int kPatience = 500;
constexpr int64_t kBytes = 64 << 20;
constexpr double kSeconds = 4.0; // of sound decoded, counted at the source rate

} // namespace

std::unique_ptr<Probe> Probe::open(const FileMovie::Impl& movie, int64_t startSample, QString* error,
                                   ff::Interrupt interrupt, ff::Input input) {
    std::unique_ptr<Probe> p(new Probe);
    const DecodingSession::Limits limits{kPatience, kBytes, int64_t(kSeconds * movie.sampleRate)};
    if (!p->session_.open(movie, startSample, DecodingSession::kRate, std::move(interrupt), std::move(input),
                          limits)) {
        if (error)
            *error = p->session_.error();
        return nullptr;
    }
    return p;
}

scan::Count Probe::countFrames(bool adts, int64_t fileSize) const {
    const ff::Input& in = session_.input();
    const int64_t from = session_.firstPacketPos();
    if (!session_.firstPacket() || from < 0 || !in)
        return {};
    const scan::Read read = [&in](int64_t at, uint8_t* buf, int64_t size) {
        return in.readAt(at, buf, size);
    };
    return adts ? scan::adts(read, from, fileSize) : scan::mpegAudio(read, from, fileSize);
}

bool Probe::decodesSound() {
    float frame[DecodingSession::kChannels];
    return session_.read(frame, 1) == 1;
}

} // namespace media
