#pragma once

#include "media/alignment.h"
#include "media/api.h"

#include <memory>
#include <stop_token>

namespace media {

class FileMovie;

// The first seconds of a movie's file (from its first played sample,
// whatever the movie's own start) decoded at rate and mixed to mono; fewer
// frames for a shorter file, none when it does not decode.
std::vector<float> monoBeginning(const FileMovie& movie, int rate, int64_t frames, std::stop_token stop = {});

// How far b's content lags a's, both read from their files' beginnings at
// rate (the output's): see alignment::measure().
alignment::Measure measureLag(const FileMovie& a, const FileMovie& b, int rate, std::stop_token stop = {});

// The two movies lined up as the measurement found them, at rate: the one
// whose content comes later starts that many of its own samples in, the
// other at its beginning; each with its beginning decoded at rate. Movies of
// another engine, an unrelated pair and a call given up on come back as
// given. Decodes: never on the GUI thread.
Engine::Pair lineUp(const std::shared_ptr<Movie>& a, const std::shared_ptr<Movie>& b, int rate,
                    std::stop_token stop = {});

} // namespace media
