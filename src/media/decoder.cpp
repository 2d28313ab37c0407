#include "media/decoder.h"

namespace media {

std::unique_ptr<Decoder> Decoder::open(const FileMovie::Impl& movie, int64_t startSample, int outRate,
                                       QString* error, ff::Interrupt interrupt) {
    std::unique_ptr<Decoder> d(new Decoder);
    if (!d->session_.open(movie, startSample, outRate, std::move(interrupt), {}, {})) {
        if (error)
            *error = d->session_.error();
        return nullptr;
    }
    return d;
}

} // namespace media
