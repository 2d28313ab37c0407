#pragma once

// What the real-sound tests measure in a recording of the sink's monitor:
// where a sound lies in it, where plays begin and end, whether each play
// arrived whole, and how a converted sine compares with a pure one.
#include "serversilence.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace soundtest {

constexpr double kPi = 3.14159265358979323846;

// Noise of a quarter of full scale at most, the same for the same seed: a
// sound that aligns with its recording at one offset only.
std::vector<int32_t> noise(int64_t samples, int bits, uint32_t seed);

// A sample of that many bits as a float, full scale being 1.
double toFloat(int32_t sample, int bits);

// The least-squares fit of a sine of a known frequency (and an offset) to x.
struct SineFit {
    double amplitude = 0;
    std::vector<double> residual;
};

SineFit fitSine(const std::vector<double>& x, double hz, int rate);

// The root mean square of x.
double rms(const std::vector<double>& x);

// The loudest sine in x (a power of two long), in dBFS, through a 4-term
// Blackman-Harris window; and at what frequency.
std::pair<double, double> loudestComponent(const std::vector<double>& x, int rate);

// One channel of an interleaved stereo recording.
std::vector<double> channel(const std::vector<float>& rec, int c, size_t from, size_t frames);

// The first frame from `from` on with a sample that is not zero on channel
// c of an interleaved stereo recording; -1 if none.
int64_t firstSound(const std::vector<float>& rec, int c, int64_t from = 0);

// A private PipeWire drops a whole cycle of its graph from a stream now and
// then on a busy machine: the monitor then holds exact silence over that
// cycle, on the graph's grid, and the sound goes on in place after it. A
// silent cycle is the server's only where the control was silent over it
// too (serversilence.h). The sound is noise here: a whole cycle of exact
// zeros in it comes from nowhere else.
constexpr int64_t kCycle = 256; // the quantum the outputs ask for

// Whether frame i of channel c lies in a cycle the server dropped.
bool dropped(const std::vector<float>& rec, int c, int64_t i, const Control& control);

// Where a sound that sounds at frame `from` has ended: the first frame of
// a long silence (noise has a zero sample now and then) that is not a few
// cycles the server dropped or held the stream back by (the plays of a
// side lie further apart than those).
int64_t endOfSound(const std::vector<float>& rec, int c, int64_t from, const Control& control);

// Where in the recording the frames [from, from + length) of ref (one
// channel of it) lie, to within tolerance, looking from frame `near` -
// reach to `near` + reach; -1 if nowhere.
int64_t locate(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
               int refChannel, int64_t from, int64_t length, int64_t near, int64_t reach,
               float tolerance = 0);

// For a sound not found where it should be: where the stretch [from,
// from + length) of ref lies within a tenth of a second either side of the
// onset, and the silences between the onset and `end`, so that a failure
// tells a held-back or dropped stretch from a changed one.
QString whereItWent(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
                    int refChannel, int64_t from, int64_t length, int64_t onset, int64_t end, int rate,
                    float tolerance = 0);

// Plays heard in a recording, and how many were whole from their first frame.
struct Starts {
    int plays = 0, whole = 0;
    int serverDrops = 0; // frames the server left silent in plays judged whole
    QStringList cut;
    int cutBesideSilence = 0; // cut plays with a silence of the server's in or just before them
    // Only the server's silences stand in the way: worth another recording.
    bool spoiltByServer() const { return !cut.isEmpty() && cutBesideSilence == cut.size(); }
    QString summary() const {
        return QStringLiteral("%1 plays heard, %2 whole from their first frame (%3 frames the server left "
                              "silent)%4%5")
            .arg(plays)
            .arg(whole)
            .arg(serverDrops)
            .arg(cut.isEmpty() ? QString() : QStringLiteral("; cut: "), cut.join(QStringLiteral(", ")));
    }
};

// Each run of sound on a side of the recording is one play of expected[side]
// (a side without an expectation is left out) from its frame 0, after the
// fade in. Its frames lie where its latest frames before any fade out say
// they do (25 ms in, or less in a play that a late start left shorter): lost
// frames at the front would put frame 0 before the onset, and the play
// before on this side ended long before that. Its first 25 ms must be there,
// but for the server's silences that the control shows (give an empty one
// where the output counted a glitch: then nothing is forgiven).
Starts judgeStarts(const std::vector<float>& heard, const std::vector<float> expected[2], int rate,
                   const Control& control, float tolerance);

} // namespace soundtest
