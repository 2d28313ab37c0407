#include "media/preroll.h"

#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace media {

namespace {

// About half a second: long enough for a decoder to open, seek and catch up
// behind it on a busy machine.
constexpr double kPrerollSeconds = 0.5;

bool fits(const std::shared_ptr<const Preroll>& p, const FileMovie& movie, int rate) {
    return p && p->rate == rate && p->startSample == movie.startSample();
}

} // namespace

std::shared_ptr<const Preroll> keptPrerollOf(const FileMovie& movie, int rate) {
    FileMovie::Kept& kept = movie.kept();
    std::lock_guard lock(kept.mutex);
    return fits(kept.preroll, movie, rate) ? kept.preroll : nullptr;
}

std::shared_ptr<const Preroll> prerollOf(const FileMovie& movie, int rate) {
    const FileMovie::Impl& impl = movie.impl();
    FileMovie::Kept& kept = movie.kept();
    // Callers of the same movie wait for one decode rather than each making one.
    std::lock_guard lock(kept.mutex);
    if (fits(kept.preroll, movie, rate))
        return kept.preroll;
    const int64_t source = impl.sampleRate;
    if (source <= 0 || rate <= 0)
        return nullptr;
    // A whole number of source samples that makes a whole number of output
    // frames, so that the decoder takes over exactly where it ends.
    const int64_t g = std::gcd(source, int64_t(rate));
    const int64_t unitSource = source / g, unitFrames = rate / g;
    const int64_t units = std::max<int64_t>(1, int64_t(kPrerollSeconds * rate) / unitFrames);
    auto decoder = Decoder::open(impl, movie.startSample(), rate, nullptr);
    if (!decoder)
        return nullptr;
    auto p = std::make_shared<Preroll>();
    p->rate = rate;
    p->startSample = movie.startSample();
    p->sourceSamples = units * unitSource;
    p->frames.resize(size_t(units * unitFrames) * 2);
    const int got = decoder->read(p->frames.data(), int(units * unitFrames));
    // Shorter: that is the whole sound, and the decoder behind it finds its end.
    p->frames.resize(size_t(got) * 2);
    kept.preroll = std::move(p);
    return kept.preroll;
}

} // namespace media
