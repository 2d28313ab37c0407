#include "media/lineup.h"

#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/preroll.h"

#include <cmath>

namespace media {

std::vector<float> monoBeginning(const FileMovie& movie, int rate, int64_t frames, std::stop_token stop) {
    std::vector<float> mono;
    const ff::Interrupt interrupt{std::move(stop), ff::Interrupt::Clock::now() +
                                                       std::chrono::milliseconds(Engine::kOpenDeadline)};
    auto decoder = Decoder::open(movie.impl(), 0, rate, nullptr, interrupt);
    if (!decoder)
        return mono;
    mono.reserve(size_t(frames));
    constexpr int kBlock = 4096;
    std::vector<float> block(size_t(kBlock) * Decoder::kChannels);
    while (int64_t(mono.size()) < frames) {
        const int want = int(std::min<int64_t>(kBlock, frames - int64_t(mono.size())));
        const int got = decoder->read(block.data(), want);
        for (int i = 0; i < got; ++i)
            mono.push_back(0.5f * (block[size_t(i) * 2] + block[size_t(i) * 2 + 1]));
        if (got < want)
            break;
    }
    // Given up on: nothing half read is measured.
    if (interrupt.due())
        mono.clear();
    return mono;
}

alignment::Measure measureLag(const FileMovie& a, const FileMovie& b, int rate, std::stop_token stop) {
    const int64_t frames = alignment::framesToRead(rate);
    const std::vector<float> ma = monoBeginning(a, rate, frames, stop);
    if (ma.empty() || stop.stop_requested())
        return {};
    const std::vector<float> mb = monoBeginning(b, rate, frames, stop);
    if (mb.empty() || stop.stop_requested())
        return {};
    return alignment::measure(ma, mb, rate);
}

Engine::Pair lineUp(const std::shared_ptr<Movie>& a, const std::shared_ptr<Movie>& b, int rate,
                    std::stop_token stop) {
    const auto fa = std::dynamic_pointer_cast<const FileMovie>(a);
    const auto fb = std::dynamic_pointer_cast<const FileMovie>(b);
    if (!fa || !fb || rate <= 0)
        return {a, b};
    const alignment::Measure m = measureLag(*fa, *fb, rate, stop);
    if (stop.stop_requested())
        return {a, b};
    // The later one moves, by the lag counted in its own samples; a lag
    // under half a sample of it moves nothing.
    const auto& later = m.lag > 0 ? fb : fa;
    const int64_t shift = m.found ? std::llround(std::abs(m.lag) * later->sampleRate() / rate) : 0;
    const auto from = [rate](const std::shared_ptr<const FileMovie>& movie, int64_t start,
                             const std::shared_ptr<Movie>& given) -> std::shared_ptr<Movie> {
        if (movie->startSample() == start)
            return given;
        auto moved = movie->from(start);
        (void)prerollOf(*moved, rate);
        return moved;
    };
    return {from(fa, later == fa ? shift : 0, a), from(fb, later == fb ? shift : 0, b)};
}

} // namespace media
