// What reaches the sink, sample by sample, against what the files hold. The
// test runs sound servers of its own with a float null sink at 48 kHz and at
// 44.1 kHz and records the sink's monitor as floats at the sink's rate: from
// a float sink those are the very samples the program gave the server, so
// whatever the program does to the sound shows here, down to the last bit.
#include "latencyholder.h"
#include "media/decoder.h"
#include "media/deviceoutput.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "mediafixture.h"
#include "monitorrecorder.h"
#include "serversilence.h"
#include "soundserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numeric>

using media::DeviceOutput;
using Movie = media::FileMovie;
using mediatest::SpiedPlayer;
using soundtest::kServerSilence;
using soundtest::onPipeWire;
using soundtest::serverSilenceIn;
using soundtest::walk;
using soundtest::Walk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Noise of a quarter of full scale at most, the same for the same seed: a
// sound that aligns with its recording at one offset only.
std::vector<int32_t> noise(int64_t samples, int bits, uint32_t seed) {
    std::vector<int32_t> out(static_cast<size_t>(samples));
    const int32_t scale = 1 << (bits - 3);
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = int32_t(seed >> 8) % scale;
    }
    return out;
}

double toFloat(int32_t sample, int bits) {
    return double(sample) / double(1 << (bits - 1));
}

// Sines in a row with silence between them: the conversion of each is
// judged on its own, away from the edges where the filter rings.
struct Tone {
    double hz;
    double seconds;
};
constexpr Tone kTones[] = {{1000, 1.0}, {20000, 0.6}, {19000, 0.6}, {21000, 0.6}};
constexpr double kToneGap = 0.2;
constexpr double kToneAmplitude = 0.5;
constexpr double kEdge = 0.05; // seconds left out at each end of a tone

std::vector<int32_t> tones(int rate) {
    std::vector<int32_t> out;
    for (const Tone& t : kTones) {
        const auto n = int64_t(t.seconds * rate);
        for (int64_t i = 0; i < n; ++i) {
            const auto v =
                int32_t(std::lround(kToneAmplitude * std::sin(2 * kPi * t.hz * double(i) / rate) * 8388608));
            out.push_back(v);
            out.push_back(v);
        }
        out.resize(out.size() + size_t(kToneGap * rate) * 2, 0);
    }
    return out;
}

// The least-squares fit of a sine of a known frequency (and an offset) to x.
struct SineFit {
    double amplitude = 0;
    std::vector<double> residual;
};

SineFit fitSine(const std::vector<double>& x, double hz, int rate) {
    double m[3][4] = {};
    const double w = 2 * kPi * hz / rate;
    for (size_t i = 0; i < x.size(); ++i) {
        const double b[3] = {std::sin(w * double(i)), std::cos(w * double(i)), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
            m[r][3] += b[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p) // Gauss-Jordan; the matrix is well conditioned
        for (int r = 0; r < 3; ++r)
            if (r != p) {
                const double f = m[r][p] / m[p][p];
                for (int c = p; c < 4; ++c)
                    m[r][c] -= f * m[p][c];
            }
    const double s = m[0][3] / m[0][0], c = m[1][3] / m[1][1], d = m[2][3] / m[2][2];
    SineFit fit;
    fit.amplitude = std::hypot(s, c);
    fit.residual.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        fit.residual[i] = x[i] - (s * std::sin(w * double(i)) + c * std::cos(w * double(i)) + d);
    return fit;
}

double rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / double(x.size()));
}

// The loudest sine in x (a power of two long), in dBFS, through a 4-term
// Blackman-Harris window; and at what frequency.
std::pair<double, double> loudestComponent(const std::vector<double>& x, int rate) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    double sumW = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * kPi * double(i) / double(n);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
        sumW += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) { // radix-2 FFT
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double best = 0;
    size_t at = 0;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > best) {
            best = std::abs(a[k]);
            at = k;
        }
    return {20 * std::log10(std::max(2 * best / sumW, 1e-30)), double(at) * rate / double(n)};
}

// One channel of an interleaved stereo recording.
std::vector<double> channel(const std::vector<float>& rec, int c, size_t from, size_t frames) {
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = rec[(from + i) * 2 + size_t(c)];
    return out;
}

int64_t firstSound(const std::vector<float>& rec, int c, int64_t from = 0) {
    for (int64_t i = from; i < int64_t(rec.size() / 2); ++i)
        if (rec[size_t(i) * 2 + size_t(c)] != 0.0f)
            return i;
    return -1;
}

// A private PipeWire drops a whole cycle of its graph from a stream now and
// then on a busy machine (tests/media/tst_sound.cpp counts them beside a
// control tone): the monitor then holds exact silence over that cycle, on
// the graph's grid, and the sound goes on in place after it. The output
// cannot see such a cycle, so a silent cycle is the server's as long as the
// output counted no glitch. The sound is noise here: a whole cycle of exact
// zeros in it comes from nowhere else. PulseAudio drops nothing like it.
constexpr int64_t kCycle = 256; // the quantum the outputs ask for

// Whether frame i of channel c lies in a cycle the server dropped.
bool dropped(const std::vector<float>& rec, int c, int64_t i) {
    if (!onPipeWire() || i < 0)
        return false;
    const int64_t first = i / kCycle * kCycle;
    if (first + kCycle > int64_t(rec.size() / 2))
        return false;
    for (int64_t j = first; j < first + kCycle; ++j)
        if (rec[size_t(j) * 2 + size_t(c)] != 0.0f)
            return false;
    return true;
}

// Where a sound that sounds at frame `from` has ended: the first frame of
// a long silence (noise has a zero sample now and then) that is not a few
// cycles the server dropped or held the stream back by (the plays of a
// side lie further apart than those).
int64_t endOfSound(const std::vector<float>& rec, int c, int64_t from) {
    const int64_t frames = int64_t(rec.size() / 2);
    int64_t quiet = 0;
    for (int64_t i = from; i < frames; ++i) {
        quiet = rec[size_t(i) * 2 + size_t(c)] == 0.0f ? quiet + 1 : 0;
        if (quiet < 64)
            continue;
        const int64_t start = i - 63;
        int64_t next = i;
        while (next < frames && rec[size_t(next) * 2 + size_t(c)] == 0.0f)
            ++next;
        const bool drop = onPipeWire() && next - start <= 16 * kCycle && next < frames;
        if (!drop)
            return start;
        i = next;
        quiet = 0;
    }
    return frames;
}

// Where in the recording the frames [from, from + length) of ref (one
// channel of it) lie, to within tolerance, looking from frame `near` -
// reach to `near` + reach; -1 if nowhere.
int64_t locate(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
               int refChannel, int64_t from, int64_t length, int64_t near, int64_t reach,
               float tolerance = 0) {
    const int64_t frames = int64_t(rec.size() / 2);
    for (int64_t o = std::max<int64_t>(near - reach, 0); o <= near + reach; ++o) {
        if (o + from + length > frames)
            break;
        bool same = true;
        for (int64_t j = from; j < from + length && same; ++j)
            same = std::abs(rec[size_t(o + j) * 2 + size_t(c)] - ref[size_t(j * refChannels + refChannel)]) <=
                   tolerance;
        if (same)
            return o;
    }
    return -1;
}

// For a sound not found where it should be: where the stretch [from,
// from + length) of ref lies within a tenth of a second either side of the
// onset, and the silences between the onset and `end`, so that a failure
// tells a held-back or dropped stretch from a changed one.
QString whereItWent(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
                    int refChannel, int64_t from, int64_t length, int64_t onset, int64_t end, int rate,
                    float tolerance = 0) {
    const int64_t reach = rate / 10;
    const int64_t o = locate(rec, c, ref, refChannels, refChannel, from, length, onset, reach, tolerance);
    QString out =
        o < 0 ? QStringLiteral("frames %1-%2 of the sound are nowhere within %3 frames of the onset")
                    .arg(from)
                    .arg(from + length)
                    .arg(reach)
              : QStringLiteral("frames %1-%2 of the sound lie as if it began %3 frames after the onset")
                    .arg(from)
                    .arg(from + length)
                    .arg(o - onset);
    QStringList quiet;
    const int64_t frames = std::min<int64_t>(end, int64_t(rec.size() / 2));
    for (int64_t i = onset; i < frames && quiet.size() < 8;) {
        int64_t j = i;
        while (j < frames && rec[size_t(j) * 2 + size_t(c)] == 0.0f)
            ++j;
        if (j - i >= 32)
            quiet << QStringLiteral("%1+%2").arg(i - onset).arg(j - i);
        i = j + 1;
    }
    return out + QStringLiteral("; silences of 32 frames or more after the onset (start+length): ") +
           (quiet.isEmpty() ? QStringLiteral("none") : quiet.join(QLatin1Char(' ')));
}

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
// before on this side ended long before that. Its first 25 ms must be there.
Starts judgeStarts(const std::vector<float>& heard, const std::vector<float> expected[2], int rate,
                   bool glitchFree, float tolerance) {
    const int64_t fade = rate / 200, late = fade + rate / 50, window = 128;
    Starts s;
    for (int c = 0; c < 2; ++c) {
        if (expected[c].empty())
            continue;
        int64_t from = 0;
        for (int64_t onset; (onset = firstSound(heard, c, from)) >= 0;) {
            ++s.plays;
            from = endOfSound(heard, c, onset);
            const int64_t check = std::min(late, from - onset - fade); // frames before a fade out
            const auto want = [&](int64_t j) {
                return j < fade ? expected[c][size_t(j)] * (float(j) / float(fade)) : expected[c][size_t(j)];
            };
            const bool serverGaps = glitchFree && onPipeWire();
            // Mostly the play's first sounding frame is the onset, and the
            // rest follows, apart from silences the server made inside it.
            int64_t first = 1;
            while (first < check && want(first) == 0.0f)
                ++first;
            int64_t lost = -1;
            if (const Walk w = walk(heard, c, want, first, check, onset - first, serverGaps, tolerance);
                w.differ == 0) {
                lost = 0;
                s.serverDrops += int(w.silent);
            }
            // Else cycles the server dropped may lie at the front: the play
            // is then found by a stretch further in (or, where cycles cover
            // that, one earlier in the play, or later), and frames before the
            // onset may only be missing in whole cycles the server dropped.
            const int64_t reach = rate / 20;
            int64_t at = -1;
            const int64_t length = std::min(window, check - fade);
            for (int64_t w = check - length; lost != 0 && at < 0 && length >= 32 && w >= fade; w -= kCycle)
                at = locate(heard, c, expected[c], 1, 0, w, length, onset - reach, reach, tolerance);
            for (int64_t w = check; lost != 0 && at < 0 && length >= 32 && onset + w + length + fade <= from;
                 w += kCycle)
                at = locate(heard, c, expected[c], 1, 0, w, length, onset - reach, reach, tolerance);
            if (at >= 0) {
                lost = 0;
                int64_t j = 1;
                int drops = 0;
                for (; j < check && at + j < onset; ++j) {
                    if (std::abs(heard[size_t(at + j) * 2 + size_t(c)] - want(j)) <= tolerance)
                        continue;
                    if (glitchFree && dropped(heard, c, at + j))
                        ++drops;
                    else
                        lost = j;
                }
                const Walk rest = walk(heard, c, want, j, check, at, serverGaps, tolerance);
                if (rest.differ > 0)
                    lost = rest.lastDiffer;
                if (lost == 0)
                    s.serverDrops += drops + int(rest.silent);
            }
            if (lost == 0) {
                ++s.whole;
                continue;
            }
            if (glitchFree && serverSilenceIn(heard, c, onset - reach, from))
                ++s.cutBesideSilence;
            s.cut << QStringLiteral("%1 at %2 s: %3")
                         .arg(c ? "B" : "A")
                         .arg(double(onset) / rate, 0, 'f', 3)
                         .arg(lost < 0 ? QStringLiteral("not found in %1 frames (%2)")
                                             .arg(from - onset)
                                             .arg(whereItWent(heard, c, expected[c], 1, 0, fade, 128, onset,
                                                              from, rate, tolerance))
                                       : QStringLiteral("differs up to frame %1").arg(lost));
        }
    }
    return s;
}

// The sink's latency as the server reports it, for the log.
QString sinkLatency() {
    QProcess p;
    p.start(QStringLiteral("pactl"), {"list", "sinks"});
    p.waitForFinished(5000);
    const QString all = QString::fromLocal8Bit(p.readAllStandardOutput());
    const int at = all.indexOf(QStringLiteral("Latency:"));
    return at < 0 ? QStringLiteral("unknown") : all.mid(at, all.indexOf('\n', at) - at).trimmed();
}

} // namespace

class TestTransparent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void filesAtTheSinksRateArriveUntouched_data();
    void filesAtTheSinksRateArriveUntouched();
    void conversionsAreTransparentAndSeamless_data();
    void conversionsAreTransparentAndSeamless();
    void everyStartIsWhole_data();
    void everyStartIsWhole();
    void playsFromAPositionStartWhole_data();
    void playsFromAPositionStartWhole();

private:
    // Points this process at a server whose sink runs at rate, started on
    // first use; false if it does not come up.
    bool useSink(int rate);
    // An output on that server once it has learnt the sink's rate.
    std::shared_ptr<DeviceOutput> output(int rate);
    // Plays movie from its beginning to its end and returns the float
    // recording; glitches: how often the output counted a glitch.
    std::vector<float> playAndRecord(const std::shared_ptr<Movie>& movie, int rate,
                                     int64_t* glitches = nullptr);
    std::shared_ptr<Movie> open(const QString& name);

    QTemporaryDir dir_;
    std::map<int, std::unique_ptr<soundtest::SoundServer>> servers_;
};

void TestTransparent::initTestCase() {
    if (QStandardPaths::findExecutable("pactl").isEmpty())
        QSKIP("needs a sound server and pactl");
}

void TestTransparent::cleanupTestCase() {
    servers_.clear();
}

bool TestTransparent::useSink(int rate) {
    auto& server = servers_[rate];
    if (!server)
        server = std::make_unique<soundtest::SoundServer>(dir_.filePath(QStringLiteral("server%1").arg(rate)),
                                                          QString(), rate);
    server->aimHere();
    QString err;
    if (!server->start(&err)) {
        qWarning("%s", qPrintable(err));
        return false;
    }
    return true;
}

std::shared_ptr<DeviceOutput> TestTransparent::output(int rate) {
    auto out = std::make_shared<DeviceOutput>();
    for (int i = 0; i < 500 && (!out->hasDevice() || out->rate() != rate); ++i)
        QTest::qWait(10);
    return out->rate() == rate ? out : nullptr;
}

std::shared_ptr<Movie> TestTransparent::open(const QString& name) {
    QString err;
    auto movie = Movie::open(dir_.filePath(name), &err);
    if (!movie)
        qWarning("%s", qPrintable(err));
    return movie;
}

std::vector<float> TestTransparent::playAndRecord(const std::shared_ptr<Movie>& movie, int rate,
                                                  int64_t* glitches) {
    auto out = output(rate);
    if (!out) {
        qWarning("the output did not take on the sink's rate of %d Hz", rate);
        return {};
    }
    soundtest::MonitorRecorder rec(soundtest::MonitorFormat{rate, true});
    QString err;
    if (!rec.start(&err)) {
        qWarning("%s", qPrintable(err));
        return {};
    }
    SpiedPlayer player(out);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    player.setMovie(movie);
    player.play();
    stopped.wait(20000);
    QTest::qWait(300);
    if (out->glitches() != 0)
        qWarning("the output ran dry %lld times", static_cast<long long>(out->glitches()));
    if (glitches)
        *glitches = out->glitches();
    return rec.takeFloats();
}

void TestTransparent::filesAtTheSinksRateArriveUntouched_data() {
    QTest::addColumn<int>("rate"); // of the sink and of the file
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    for (const int rate : {48000, 44100})
        for (const int bits : {16, 24})
            for (const int channels : {2, 1})
                QTest::addRow("%d Hz sink, %d-bit %s", rate, bits, channels == 2 ? "stereo" : "mono")
                    << rate << bits << channels;
}

void TestTransparent::filesAtTheSinksRateArriveUntouched() {
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QVERIFY(useSink(rate));
    // Longer than the kept beginning, so the hand-over to the decoder is in it.
    const int64_t frames = rate * 3 / 2;
    const auto samples = noise(frames * channels, bits, uint32_t(rate + bits + channels));
    const QString name = QStringLiteral("exact%1_%2_%3.wav").arg(rate).arg(bits).arg(channels);
    QVERIFY(mediatest::writeWav(dir_.filePath(name), rate, channels, bits, samples));
    auto movie = open(name);
    QVERIFY(movie);
    std::vector<float> expected(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        expected[i] = float(toFloat(samples[i], bits));

    // A recording in which the output ran dry shows what a starved process
    // plays (the gap tests judge that), not what the program does to the
    // sound; so does one in which the server's silences leave the sound
    // beyond recognition. Either is taken again, twice at most.
    const int64_t fade = rate / 200;
    const bool onServer = onPipeWire();
    struct Heard {
        int64_t onset = -1, at = -1;
        int64_t first = 1; // the first sounding frame (the fade in's first is silent)
        Walk walk;
        bool frontDropped = false; // whole cycles the server dropped at the start
        bool serverSilence = false;
    };
    const auto compare = [&](const std::vector<float>& rec, int c, int64_t glitches) {
        const int src = channels == 2 ? c : 0; // mono on both sides at its own level
        const auto want = [&](int64_t j) { return expected[size_t(j * channels + src)]; };
        const bool serverGaps = glitches == 0 && onServer;
        Heard h;
        while (want(h.first) == 0.0f)
            ++h.first;
        h.onset = firstSound(rec, c);
        if (h.onset < 0)
            return h;
        h.serverSilence = serverSilenceIn(rec, c, h.onset, h.onset + frames);
        // Mostly the file's first sounding frame is the onset.
        h.walk = walk(rec, c, want, fade, frames, h.onset - h.first, serverGaps);
        if (h.walk.differ == 0) {
            h.at = h.onset - h.first;
            return h;
        }
        // Else the server may have dropped cycles at the front: the sound is
        // found by a stretch 0.1 s in.
        const int64_t probe = rate / 10;
        h.at =
            locate(rec, c, expected, channels, src, probe, 256, h.onset - 2 * kCycle, 2 * kCycle + fade + 4);
        if (h.at < 0)
            return h;
        h.frontDropped = serverGaps && dropped(rec, c, h.at + h.first);
        h.walk = walk(rec, c, want, fade, frames, h.at, serverGaps);
        return h;
    };
    int64_t glitches = 0;
    std::vector<float> rec;
    Heard heard[2];
    for (int attempt = 1;; ++attempt) {
        rec = playAndRecord(movie, rate, &glitches);
        QVERIFY(!rec.empty());
        bool spoilt = false;
        for (int c = 0; c < 2; ++c) {
            heard[c] = compare(rec, c, glitches);
            spoilt = spoilt || (heard[c].serverSilence && (heard[c].at < 0 || heard[c].walk.differ > 0));
        }
        if (attempt == 3 || (glitches == 0 && !spoilt))
            break;
        qInfo("%s in attempt %d; recording again",
              glitches ? "the output ran dry" : "the server's silences spoilt the recording", attempt);
    }
    for (int c = 0; c < 2; ++c) {
        const int src = channels == 2 ? c : 0;
        const Heard& h = heard[c];
        QVERIFY(h.onset >= 0);
        if (h.at < 0)
            qInfo("channel %d: %s", c,
                  qPrintable(whereItWent(rec, c, expected, channels, src, rate / 10, 256, h.onset,
                                         h.onset + rate / 10 + 256, rate)));
        QVERIFY2(h.at >= 0, "the sound is not the file's");
        QVERIFY2(h.walk.at + frames <= int64_t(rec.size() / 2), "the recording ends before the sound");
        if (h.walk.silences)
            qInfo("channel %d: %lld silences of the server's, %lld frames in all", c,
                  static_cast<long long>(h.walk.silences), static_cast<long long>(h.walk.silent));
        if (h.walk.firstDiffer >= 0) {
            // Whether the rest is the file shifted (frames lost or repeated)
            // or something else tells a late write from a changed sample.
            const int64_t after = std::min(h.walk.firstDiffer + kCycle, frames - 256);
            const int64_t shifted = locate(rec, c, expected, channels, src, after, 256, h.at, rate / 2);
            qInfo("channel %d: differs from frame %lld of the file (recording frame %lld); %s", c,
                  static_cast<long long>(h.walk.firstDiffer),
                  static_cast<long long>(h.at + h.walk.firstDiffer),
                  shifted < 0
                      ? "what follows is not the file"
                      : qPrintable(
                            QStringLiteral("what follows is the file %1 frames later").arg(shifted - h.at)));
        }
        QVERIFY2(h.walk.differ == 0,
                 qPrintable(QStringLiteral("%1 of %2 samples differ").arg(h.walk.differ).arg(frames - fade)));
        // Nothing of it before the fade in, nothing after its end.
        if (!h.frontDropped)
            QCOMPARE(h.onset, h.at + h.first);
        QVERIFY(firstSound(rec, c, h.walk.at + frames) < 0);
    }
}

void TestTransparent::conversionsAreTransparentAndSeamless_data() {
    QTest::addColumn<int>("sinkRate");
    QTest::addColumn<int>("fileRate");
    QTest::newRow("44.1 kHz file, 48 kHz sink") << 48000 << 44100;
    QTest::newRow("96 kHz file, 48 kHz sink") << 48000 << 96000;
    QTest::newRow("48 kHz file, 44.1 kHz sink") << 44100 << 48000;
    QTest::newRow("96 kHz file, 44.1 kHz sink") << 44100 << 96000;
}

void TestTransparent::conversionsAreTransparentAndSeamless() {
    QFETCH(int, sinkRate);
    QFETCH(int, fileRate);
    QVERIFY(useSink(sinkRate));
    const QString name = QStringLiteral("tones%1.wav").arg(fileRate);
    QVERIFY(mediatest::writeWav(dir_.filePath(name), fileRate, 2, 24, tones(fileRate)));
    auto movie = open(name);
    QVERIFY(movie);
    // What one decoder makes of the whole file at the sink's rate.
    std::vector<float> whole(size_t(movie->duration() * sinkRate + sinkRate) * 2);
    {
        auto d = media::Decoder::open(movie->impl(), 0, sinkRate, nullptr);
        QVERIFY(d);
        whole.resize(size_t(d->read(whole.data(), int(whole.size() / 2))) * 2);
    }
    const int64_t frames = int64_t(whole.size() / 2);
    const int64_t fade = sinkRate / 200;

    // Where each tone begins in the recording: where the sound's frame 0
    // lies for it. The server may hold the stream back in the silence
    // between two tones, where nothing in the sound shows it, so on PipeWire
    // each tone is found again, up to sixteen cycles later than the last.
    constexpr size_t kToneCount = std::size(kTones);
    int64_t toneFrom[kToneCount] = {}; // frame of the sound at the tone's start
    {
        int64_t start = 0;
        for (size_t n = 0; n < kToneCount; ++n) {
            toneFrom[n] = start;
            start += int64_t(std::llround((kTones[n].seconds + kToneGap) * sinkRate));
        }
    }
    const auto placeTones = [&](const std::vector<float>& rec, int64_t at, int64_t* toneAt) {
        int64_t shift = at;
        for (size_t n = 0; n < kToneCount; ++n) {
            if (n > 0) {
                const int64_t later = onPipeWire() ? 8 * kCycle : 0;
                shift = locate(rec, 0, whole, 2, 0, toneFrom[n], 256, shift + later, later + 4, 2e-7f);
                if (shift < 0)
                    return false;
            }
            toneAt[n] = shift;
        }
        return true;
    };
    // A silence the server made (on PipeWire, with the output counting no
    // glitch) may put the sound after it a cycle or two later, which a sine
    // cannot show for sure. So the seam is compared in each tone up to the
    // first such silence, and each tone is measured on its longest stretch
    // free of them. The seam is measured as long as it must (past the
    // hand-over of the kept beginning to the decoder, half a second in), and
    // each tone long enough, or the recording is taken again, twice at most;
    // so is one in which the output ran dry.
    const int64_t handOver = sinkRate * 6 / 10;
    struct Measured {
        double seam = 0;
        bool enough = true;
        size_t from[kToneCount] = {}, length[kToneCount] = {}; // each tone's stretch
    };
    const auto measure = [&](const std::vector<float>& rec, const int64_t* toneAt, bool serverGaps) {
        const auto silenceFrom = [&](int64_t i) { // a server's silence begins at frame i
            return serverGaps && serverSilenceIn(rec, 0, i, i + kServerSilence) &&
                   serverSilenceIn(rec, 1, i, i + kServerSilence);
        };
        const auto silent = [&](int64_t i) {
            return rec[size_t(i) * 2] == 0.0f && rec[size_t(i) * 2 + 1] == 0.0f;
        };
        Measured m;
        const int64_t half = int64_t(kToneGap * sinkRate) / 2;
        for (size_t n = 0; n < kToneCount; ++n) {
            // The seam, from the middle of the silence before the tone,
            // where both are exactly silent.
            const int64_t from = n == 0 ? fade : toneFrom[n] - half;
            const int64_t to = n + 1 < kToneCount ? toneFrom[n + 1] - half : frames;
            int64_t j = from;
            for (; j < to; ++j) {
                const int64_t i = toneAt[n] + j;
                if (silenceFrom(i) &&
                    std::abs(whole[size_t(j) * 2]) + std::abs(whole[size_t(j) * 2 + 1]) > 1e-6f)
                    break;
                for (int c = 0; c < 2; ++c)
                    m.seam = std::max(m.seam, double(std::abs(rec[size_t(i) * 2 + size_t(c)] -
                                                              whole[size_t(j) * 2 + size_t(c)])));
            }
            if (n == 0 && j < handOver)
                m.enough = false;
            // The tone's longest stretch between the server's silences,
            // away from their edges.
            const int64_t begin = toneAt[n] + toneFrom[n] + int64_t(kEdge * sinkRate);
            const int64_t end = begin + int64_t((kTones[n].seconds - 2 * kEdge) * sinkRate);
            int64_t pieceFrom = begin;
            for (int64_t i = begin; i <= end; ++i) {
                const bool cut = i == end || silenceFrom(i);
                if (!cut)
                    continue;
                const int64_t pieceTo = i == end ? end : i - 32;
                if (pieceTo - pieceFrom > int64_t(m.length[n])) {
                    m.from[n] = size_t(pieceFrom);
                    m.length[n] = size_t(pieceTo - pieceFrom);
                }
                while (i < end && silent(i))
                    ++i;
                pieceFrom = i + 32;
            }
            const int64_t least = kTones[n].hz == 1000 ? sinkRate / 4 : 8192;
            if (int64_t(m.length[n]) < least)
                m.enough = false;
        }
        return m;
    };
    std::vector<float> rec;
    int64_t at = -1, glitches = 0;
    int64_t toneAt[kToneCount] = {};
    bool placed = false;
    Measured m;
    for (int attempt = 1;; ++attempt) {
        rec = playAndRecord(movie, sinkRate, &glitches);
        QVERIFY(!rec.empty());
        const int64_t onset = firstSound(rec, 0);
        QVERIFY(onset >= 0);
        at = locate(rec, 0, whole, 2, 0, fade, 256, onset, fade + 4);
        QVERIFY2(at >= 0, "the sound after the fade in is not one decoder's");
        QVERIFY(at + frames <= int64_t(rec.size() / 2));
        placed = placeTones(rec, at, toneAt);
        if (placed)
            m = measure(rec, toneAt, onPipeWire() && glitches == 0);
        const bool spoilt = onPipeWire() && glitches == 0 && (!placed || !m.enough);
        if (attempt == 3 || (glitches == 0 && !spoilt))
            break;
        qInfo("%s in attempt %d; recording again",
              glitches ? "the output ran dry" : "the server's silences spoilt the recording", attempt);
    }
    QVERIFY2(placed, "a tone is not where the sound puts it");
    QVERIFY(toneAt[kToneCount - 1] + frames <= int64_t(rec.size() / 2));
    QVERIFY2(m.enough, "the server's silences left too little of the sound to measure");
    const double seam = m.seam;

    // The conversion, tone by tone.
    double thdN = 0, images = -400, imageHz = 0, level1k = 0, level20k = 0;
    for (size_t n = 0; n < kToneCount; ++n) {
        const Tone& t = kTones[n];
        const SineFit fit = fitSine(channel(rec, 0, m.from[n], m.length[n]), t.hz, sinkRate);
        if (t.hz == 1000) {
            thdN = 20 * std::log10(rms(fit.residual) / (fit.amplitude / std::sqrt(2.0)));
            level1k = fit.amplitude;
        } else {
            if (t.hz == 20000)
                level20k = fit.amplitude;
            size_t size = 16384;
            while (size > m.length[n])
                size /= 2;
            std::vector<double> middle(fit.residual.begin(), fit.residual.begin() + ptrdiff_t(size));
            const auto [db, hz] = loudestComponent(middle, sinkRate);
            if (db > images) {
                images = db;
                imageHz = hz;
            }
        }
    }
    const double flatness = 20 * std::log10(level20k / level1k);

    qInfo("%d -> %d Hz: THD+N of 1 kHz %.1f dB; loudest other component of 19-21 kHz %.1f dBFS at %.0f Hz; "
          "20 kHz against 1 kHz %+.4f dB; seam %.3g (largest difference from one decoder)",
          fileRate, sinkRate, thdN, images, imageHz, flatness, seam);
    QVERIFY(thdN <= -130);
    QVERIFY(images <= -120);
    QVERIFY(std::abs(flatness) <= 0.05);
    // One decoder's samples; a resampler's float rounding may fall
    // differently by a unit in the last place where its blocks do.
    QVERIFY(seam <= 2e-7);
}

void TestTransparent::everyStartIsWhole_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("holdMs"); // another stream's buffer, or 0 for none
    for (const int rate : {48000, 44100})
        for (const int hold : {0, 5, 20})
            QTest::addRow("%d Hz sink, %s", rate,
                          hold ? qPrintable(QStringLiteral("beside a %1 ms stream").arg(hold)) : "alone")
                << rate << hold;
}

void TestTransparent::everyStartIsWhole() {
    // Two sounds, one on each side, played in turn the way the window plays
    // them (stop, the other movie, from 0, play), and now and then after a
    // pause: every play must reach the sink from its first frame, so the
    // first 20 ms after its fade in must be there, sample for sample.
    QFETCH(int, rate);
    QFETCH(int, holdMs);
    // A private PipeWire drops whole cycles of a stream now and then when a
    // low-latency stream shares its graph, which splits a play in the
    // recording; with no second stream it does not.
    if (holdMs > 0 && qEnvironmentVariable("SONIVARA_SOUND_SERVER") == QLatin1String("pipewire"))
        QSKIP("the monitor of a private PipeWire beside a low-latency stream drops cycles");
    QVERIFY(useSink(rate));
    const int64_t frames = rate; // one second each
    std::vector<int32_t> left(size_t(frames) * 2), right(size_t(frames) * 2);
    const auto a = noise(frames, 16, 11), b = noise(frames, 16, 12);
    for (int64_t i = 0; i < frames; ++i) {
        left[size_t(i) * 2] = a[size_t(i)];
        right[size_t(i) * 2 + 1] = b[size_t(i)];
    }
    const QString nameA = QStringLiteral("left%1.wav").arg(rate),
                  nameB = QStringLiteral("right%1.wav").arg(rate);
    QVERIFY(mediatest::writeWav(dir_.filePath(nameA), rate, 2, 16, left));
    QVERIFY(mediatest::writeWav(dir_.filePath(nameB), rate, 2, 16, right));
    auto movieA = open(nameA), movieB = open(nameB);
    QVERIFY(movieA && movieB);
    std::vector<float> expected[2];
    for (int c = 0; c < 2; ++c) {
        const auto& src = c == 0 ? a : b;
        expected[c].resize(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            expected[c][i] = float(toFloat(src[i], 16));
    }

    soundtest::LatencyHolder holder(rate, holdMs);
    QString err;
    if (holdMs > 0)
        QVERIFY2(holder.start(&err), qPrintable(err));
    auto out = output(rate);
    QVERIFY(out);
    SpiedPlayer player(out);
    constexpr int kPlays = 24;
    // A run in which the output ran dry shows what a starved process plays
    // (the gap tests judge that), not how starts are made, and so does one
    // whose only cut plays have silences of the server's in them: it is
    // made again, twice at most.
    std::vector<float> heard;
    QString latency;
    int64_t glitches = 0;
    Starts starts;
    for (int attempt = 1; attempt == 1 || (attempt <= 3 && (glitches != 0 || starts.spoiltByServer()));
         ++attempt) {
        if (attempt > 1)
            qInfo("%s in attempt %d (%s); playing again",
                  glitches ? "the output ran dry" : "the server's silences cut plays", attempt - 1,
                  qPrintable(starts.summary()));
        const int64_t before = out->glitches();
        soundtest::MonitorRecorder rec(soundtest::MonitorFormat{rate, true});
        QVERIFY2(rec.start(&err), qPrintable(err));
        for (int k = 0; k < kPlays; ++k) {
            player.stop();
            player.setMovie(k % 2 ? movieB : movieA);
            player.setPosition(0);
            player.play();
            // Each start is under way before the next is timed: a server
            // held up by a busy machine delays a start, and two starts that
            // reach it together would make the first too short to judge, or
            // drop it.
            QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0, 5000);
            // Mostly switches while the other sound plays; every fourth play
            // comes after a pause with nothing playing.
            QTest::qWait(120 + 7 * (k % 5));
            if (k % 4 == 2) {
                player.stop();
                QTest::qWait(300);
            }
        }
        player.stop();
        QTest::qWait(300);
        latency = sinkLatency();
        heard = rec.takeFloats();
        glitches = out->glitches() - before;
        starts = judgeStarts(heard, expected, rate, glitches == 0, 1e-7f);
    }

    qInfo("%s; sink %s, output glitches %lld", qPrintable(starts.summary()), qPrintable(latency),
          static_cast<long long>(glitches));
    QCOMPARE(starts.plays, kPlays);
    QCOMPARE(starts.whole, starts.plays);
}

void TestTransparent::playsFromAPositionStartWhole_data() {
    QTest::addColumn<int>("sinkRate");
    QTest::addColumn<int>("fileRate");
    QTest::newRow("48 kHz file, 48 kHz sink") << 48000 << 48000;
    QTest::newRow("44.1 kHz file, 44.1 kHz sink") << 44100 << 44100;
    QTest::newRow("44.1 kHz file, 48 kHz sink") << 48000 << 44100;
    QTest::newRow("48 kHz file, 44.1 kHz sink") << 44100 << 48000;
}

void TestTransparent::playsFromAPositionStartWhole() {
    // A play from a position (the bar's seek) has no kept beginning: its
    // decoder opens there. What reaches the sink must be what one decoder
    // of the whole file makes from that point on, from the first frame
    // after the fade in, on every play.
    QFETCH(int, sinkRate);
    QFETCH(int, fileRate);
    QVERIFY(useSink(sinkRate));
    std::vector<int32_t> left(size_t(fileRate) * 2);
    const auto a = noise(fileRate, 16, 13);
    for (int i = 0; i < fileRate; ++i)
        left[size_t(i) * 2] = a[size_t(i)];
    const QString name = QStringLiteral("seek%1.wav").arg(fileRate);
    QVERIFY(mediatest::writeWav(dir_.filePath(name), fileRate, 2, 16, left));
    auto movie = open(name);
    QVERIFY(movie);
    std::vector<float> whole(size_t(movie->duration() * sinkRate + sinkRate) * 2);
    {
        auto d = media::Decoder::open(movie->impl(), 0, sinkRate, nullptr);
        QVERIFY(d);
        whole.resize(size_t(d->read(whole.data(), int(whole.size() / 2))) * 2);
    }
    // About 0.3 s in, on a source sample that falls on an output frame.
    const int64_t unit = fileRate / std::gcd(fileRate, sinkRate);
    const int64_t sample = std::llround(0.3 * fileRate / double(unit)) * unit;
    const int64_t frame = sample * sinkRate / fileRate;
    std::vector<float> expected[2];
    for (size_t i = size_t(frame); i < whole.size() / 2; ++i)
        expected[0].push_back(whole[i * 2]);

    auto out = output(sinkRate);
    QVERIFY(out);
    SpiedPlayer player(out);
    player.setMovie(movie);
    constexpr int kPlays = 6;
    std::vector<float> heard;
    int64_t glitches = 0;
    Starts starts;
    for (int attempt = 1; attempt == 1 || (attempt <= 3 && (glitches != 0 || starts.spoiltByServer()));
         ++attempt) {
        if (attempt > 1)
            qInfo("%s in attempt %d (%s); playing again",
                  glitches ? "the output ran dry" : "the server's silences cut plays", attempt - 1,
                  qPrintable(starts.summary()));
        const int64_t before = out->glitches();
        soundtest::MonitorRecorder rec(soundtest::MonitorFormat{sinkRate, true});
        QString err;
        QVERIFY2(rec.start(&err), qPrintable(err));
        for (int k = 0; k < kPlays; ++k) {
            player.setPosition(double(sample) / fileRate);
            player.play();
            QTRY_VERIFY_WITH_TIMEOUT(player.position() > double(sample) / fileRate, 5000);
            QTest::qWait(150);
            player.stop();
            QTest::qWait(250);
        }
        heard = rec.takeFloats();
        glitches = out->glitches() - before;
        starts = judgeStarts(heard, expected, sinkRate, glitches == 0, fileRate == sinkRate ? 0 : 2e-7f);
    }
    qInfo("%d -> %d Hz from %.4f s: %s; output glitches %lld", fileRate, sinkRate, double(sample) / fileRate,
          qPrintable(starts.summary()), static_cast<long long>(glitches));
    QCOMPARE(starts.plays, kPlays);
    QCOMPARE(starts.whole, starts.plays);
}

QTEST_MAIN(TestTransparent)
#include "tst_transparent.moc"
