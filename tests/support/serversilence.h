#pragma once

// What a private PipeWire does to a sound on a busy machine, and how a
// recording of its sink's monitor is compared with a sound in spite of it.
//
// Now and then the graph lets a cycle pass without a stream: the sink then
// plays exact silence and the stream goes on after it where it was, held
// back, or a little further on. The output cannot see that, so a silence of
// this kind is the server's as long as the output counted no glitch. The
// sounds these comparisons are made on (noise, chirps) never hold sixteen
// exact zeros in a row: such a run comes from the server or from a fault.
// PulseAudio drops nothing like it, and there every comparison is strict.
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundtest {

inline bool onPipeWire() {
    return qEnvironmentVariable("SONIVARA_SOUND_SERVER") == QLatin1String("pipewire");
}

constexpr int64_t kServerSilence = 16;

// Compares channel c of the interleaved stereo recording `rec` with the
// sound `want` (a frame index to its sample) over the frames [from, to), the
// sound's frame j lying at recording frame at + j. Where `serverGaps`
// allows, an exact silence inside the sound is the server's if after it the
// sound goes on untouched for 64 frames from a frame no further on than the
// silence is long (no frame played twice, none lost beyond what the silence
// stands in for); the comparison takes it up there.
struct Walk {
    int64_t differ = 0, firstDiffer = -1, lastDiffer = -1;
    int64_t at = 0;       // where the last frame compared put frame 0
    int64_t silences = 0; // server silences skipped
    int64_t silent = 0;   // their frames
};

template <typename Want>
Walk walk(const std::vector<float>& rec, int c, Want want, int64_t from, int64_t to, int64_t at,
          bool serverGaps, float tolerance = 0) {
    const int64_t frames = int64_t(rec.size() / 2);
    const auto sample = [&](int64_t i) { return rec[size_t(i) * 2 + size_t(c)]; };
    const auto same = [&](int64_t i, int64_t j) { return std::abs(sample(i) - want(j)) <= tolerance; };
    Walk w;
    for (int64_t j = from; j < to;) {
        const int64_t i = at + j;
        if (i >= 0 && i < frames && same(i, j)) {
            ++j;
            continue;
        }
        if (serverGaps && i > at + from && i < frames && sample(i) == 0.0f) {
            int64_t begin = i, end = i;
            while (begin > at + from + 1 && sample(begin - 1) == 0.0f)
                --begin;
            while (end < frames && sample(end) == 0.0f)
                ++end;
            const int64_t gap = end - begin, was = begin - at;
            int64_t resumed = -1;
            for (int64_t p = was; gap >= kServerSilence && resumed < 0 && p <= was + gap && p < to; ++p) {
                bool goesOn = true;
                for (int64_t k = 0; k < std::min<int64_t>(64, to - p) && goesOn; ++k)
                    goesOn = end + k < frames && same(end + k, p + k);
                if (goesOn)
                    resumed = p;
            }
            if (resumed >= 0) {
                ++w.silences;
                w.silent += gap;
                at = end - resumed;
                j = resumed;
                continue;
            }
        }
        ++w.differ;
        if (w.firstDiffer < 0)
            w.firstDiffer = j;
        w.lastDiffer = j;
        ++j;
    }
    w.at = at;
    return w;
}

// Whether channel c holds a silence the server made in [from, to), where
// there should be sound throughout.
inline bool serverSilenceIn(const std::vector<float>& rec, int c, int64_t from, int64_t to) {
    if (!onPipeWire())
        return false;
    int64_t run = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, int64_t(rec.size() / 2)); ++i) {
        run = rec[size_t(i) * 2 + size_t(c)] == 0.0f ? run + 1 : 0;
        if (run >= kServerSilence)
            return true;
    }
    return false;
}

} // namespace soundtest
