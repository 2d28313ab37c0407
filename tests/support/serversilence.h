#pragma once

// What a private PipeWire does to a sound on a busy machine, and how a
// recording of its sink's monitor is compared with a sound in spite of it.
//
// Now and then the graph lets a cycle pass without a stream: the sink then
// plays exact silence and the stream goes on after it where it was, held
// back, or a little further on. A stream whose client misses its cycle is
// left out just the same, and then the fault is the client's, so a silence
// is forgiven only on evidence from the same recording: a control stream that
// plays throughout on the same sink (a channel of its own) and is silent over
// the same frames. The sounds these comparisons are made on (noise, chirps)
// never hold sixteen exact zeros in a row: such a run comes from the server
// or from a fault. Without a control, as on PulseAudio, which drops nothing
// like it, every comparison is strict.
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundtest {

// Whether the tests run on the private PipeWire of tests/with-pulse.sh.
inline bool onPipeWire() {
    return qEnvironmentVariable("SONIVARA_SOUND_SERVER") == QLatin1String("pipewire");
}

constexpr int64_t kServerSilence = 16;

// One sample a frame of the control stream, frame for frame with the
// recording it came with. Empty: no evidence, and nothing is forgiven.
struct Control {
    std::vector<float> samples;

    // Channel c of an interleaved recording of `channels` channels.
    static Control channel(const std::vector<float>& rec, int channels, int c) {
        Control control;
        control.samples.resize(rec.size() / size_t(channels));
        for (size_t i = 0; i < control.samples.size(); ++i)
            control.samples[i] = rec[i * size_t(channels) + size_t(c)];
        return control;
    }

    // Whether the control was silent over the frames [from, to) while it
    // played: exact zeros there (a frame at either edge may be the sound's
    // own zero beside the silence), and sound on both sides within sixteen
    // of the server's largest cycles, so a control that had not started yet
    // or had ended excuses nothing.
    bool silentOver(int64_t from, int64_t to) const {
        constexpr int64_t kNear = 16 * 256;
        const auto n = int64_t(samples.size());
        if (from < 0 || to > n || to - from < kServerSilence)
            return false;
        for (int64_t i = from + 1; i < to - 1; ++i)
            if (samples[size_t(i)] != 0.0f)
                return false;
        const auto sounds = [&](int64_t a, int64_t b) {
            for (int64_t i = std::max<int64_t>(a, 0); i < std::min(b, n); ++i)
                if (samples[size_t(i)] != 0.0f)
                    return true;
            return false;
        };
        return sounds(from - kNear, from + 1) && sounds(to - 1, to + kNear);
    }

    // Whether the control shows such a silence anywhere in [from, to).
    bool silenceIn(int64_t from, int64_t to) const {
        const int64_t end = std::min<int64_t>(to, int64_t(samples.size()));
        for (int64_t i = std::max<int64_t>(from, 0); i < end;) {
            int64_t j = i;
            while (j < end && samples[size_t(j)] == 0.0f)
                ++j;
            if (j > i && silentOver(i, j))
                return true;
            i = j + 1;
        }
        return false;
    }
};

// Compares channel c of the interleaved stereo recording `rec` with the
// sound `want` (a frame index to its sample) over the frames [from, to), the
// sound's frame j lying at recording frame at + j. An exact silence inside
// the sound is the server's if the control was silent over it too, and
// after it the sound goes on untouched for 64 frames from a frame no further
// on than the silence is long (no frame played twice, none lost beyond what
// the silence stands in for); the comparison takes it up there.
struct Walk {
    int64_t differ = 0, firstDiffer = -1, lastDiffer = -1;
    int64_t at = 0;       // where the last frame compared put frame 0
    int64_t silences = 0; // server silences skipped
    int64_t silent = 0;   // their frames
};

template <typename Want>
Walk walk(const std::vector<float>& rec, int c, Want want, int64_t from, int64_t to, int64_t at,
          const Control& control, float tolerance = 0) {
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
        if (!control.samples.empty() && i > at + from && i < frames && sample(i) == 0.0f) {
            int64_t begin = i, end = i;
            while (begin > at + from + 1 && sample(begin - 1) == 0.0f)
                --begin;
            while (end < frames && sample(end) == 0.0f)
                ++end;
            const int64_t gap = end - begin, was = begin - at;
            int64_t resumed = -1;
            const bool servers = gap >= kServerSilence && control.silentOver(begin, end);
            for (int64_t p = was; servers && resumed < 0 && p <= was + gap && p < to; ++p) {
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
// there should be sound throughout: sixteen exact zeros or more over which
// the control was silent too.
inline bool serverSilenceIn(const std::vector<float>& rec, int c, int64_t from, int64_t to,
                            const Control& control) {
    if (control.samples.empty())
        return false;
    const int64_t end = std::min<int64_t>(to, int64_t(rec.size() / 2));
    for (int64_t i = std::max<int64_t>(from, 0); i < end;) {
        int64_t j = i;
        while (j < end && rec[size_t(j) * 2 + size_t(c)] == 0.0f)
            ++j;
        if (j - i >= kServerSilence && control.silentOver(i, j))
            return true;
        i = j + 1;
    }
    return false;
}

} // namespace soundtest
