#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class FileMovie;

// The first frames of a movie, decoded at an output rate ahead of any play,
// so that a start from the beginning is heard at once.
struct Preroll {
    std::vector<float> frames; // interleaved stereo at rate
    int64_t startSample = 0;   // the source sample they start at: the movie's beginning
    int64_t sourceSamples = 0; // how much of the source they cover
    int rate = 0;
    int64_t size() const { return int64_t(frames.size() / 2); }
};

// The movie's preroll at an output rate, from its beginning (the movie's
// startSample()); decoded on the first call for that rate (a few
// milliseconds) and kept by the movie until another rate is asked for; null
// if nothing decodes.
// Threads: any, but it decodes, so never the GUI thread: the engine makes it
// while it opens the movie.
std::shared_ptr<const Preroll> prerollOf(const FileMovie& movie, int rate);

// The preroll the movie keeps for that rate, if it has one; never decodes.
std::shared_ptr<const Preroll> keptPrerollOf(const FileMovie& movie, int rate);

} // namespace media
