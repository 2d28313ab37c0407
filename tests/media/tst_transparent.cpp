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
#include "soundserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

using media::DeviceOutput;
using Movie = media::FileMovie;
using mediatest::SpiedPlayer;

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

// Where a sound that sounds at frame `from` has ended: the first frame of
// a long silence (noise has a zero sample now and then).
int64_t endOfSound(const std::vector<float>& rec, int c, int64_t from) {
    const int64_t frames = int64_t(rec.size() / 2);
    int64_t quiet = 0;
    for (int64_t i = from; i < frames; ++i) {
        quiet = rec[size_t(i) * 2 + size_t(c)] == 0.0f ? quiet + 1 : 0;
        if (quiet == 64)
            return i - 63;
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

private:
    // Points this process at a server whose sink runs at rate, started on
    // first use; false if it does not come up.
    bool useSink(int rate);
    // An output on that server once it has learnt the sink's rate.
    std::shared_ptr<DeviceOutput> output(int rate);
    // Plays movie from its beginning to its end and returns the float recording.
    std::vector<float> playAndRecord(const std::shared_ptr<Movie>& movie, int rate);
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

std::vector<float> TestTransparent::playAndRecord(const std::shared_ptr<Movie>& movie, int rate) {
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

    const auto rec = playAndRecord(movie, rate);
    QVERIFY(!rec.empty());
    const int64_t fade = rate / 200;
    for (int c = 0; c < 2; ++c) {
        const int src = channels == 2 ? c : 0; // mono on both sides at its own level
        const int64_t onset = firstSound(rec, c);
        QVERIFY(onset >= 0);
        const int64_t at = locate(rec, c, expected, channels, src, fade, 256, onset, fade + 4);
        QVERIFY2(at >= 0, "the sound after the fade in is not the file's");
        QVERIFY2(at + frames <= int64_t(rec.size() / 2), "the recording ends before the sound");
        int64_t differ = 0;
        for (int64_t j = fade; j < frames; ++j)
            differ += rec[size_t(at + j) * 2 + size_t(c)] != expected[size_t(j * channels + src)];
        QVERIFY2(differ == 0,
                 qPrintable(QStringLiteral("%1 of %2 samples differ").arg(differ).arg(frames - fade)));
        // Nothing of it before the fade in (whose first frame is silent),
        // nothing after its end.
        int64_t first = 1;
        while (expected[size_t(first * channels + src)] == 0.0f)
            ++first;
        QCOMPARE(onset, at + first);
        QVERIFY(firstSound(rec, c, at + frames) < 0);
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

    const auto rec = playAndRecord(movie, sinkRate);
    QVERIFY(!rec.empty());
    const int64_t onset = firstSound(rec, 0);
    QVERIFY(onset >= 0);
    const int64_t at = locate(rec, 0, whole, 2, 0, fade, 256, onset, fade + 4);
    QVERIFY2(at >= 0, "the sound after the fade in is not one decoder's");
    QVERIFY(at + frames <= int64_t(rec.size() / 2));

    // The seam: the kept beginning hands over to the decoder half a second
    // in; the recording is one decoder's output across it.
    double seam = 0;
    for (int64_t j = fade; j < frames; ++j)
        for (int c = 0; c < 2; ++c)
            seam = std::max(seam, double(std::abs(rec[size_t(at + j) * 2 + size_t(c)] -
                                                  whole[size_t(j) * 2 + size_t(c)])));

    // The conversion, tone by tone.
    double thdN = 0, images = -400, imageHz = 0, level1k = 0, level20k = 0;
    int64_t start = at;
    for (const Tone& t : kTones) {
        const auto from = size_t(start + int64_t(kEdge * sinkRate));
        const auto length = size_t((t.seconds - 2 * kEdge) * sinkRate);
        const SineFit fit = fitSine(channel(rec, 0, from, length), t.hz, sinkRate);
        if (t.hz == 1000) {
            thdN = 20 * std::log10(rms(fit.residual) / (fit.amplitude / std::sqrt(2.0)));
            level1k = fit.amplitude;
        } else {
            if (t.hz == 20000)
                level20k = fit.amplitude;
            std::vector<double> middle(fit.residual.begin(), fit.residual.begin() + 16384);
            const auto [db, hz] = loudestComponent(middle, sinkRate);
            if (db > images) {
                images = db;
                imageHz = hz;
            }
        }
        start += int64_t(std::llround((t.seconds + kToneGap) * sinkRate));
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
    soundtest::MonitorRecorder rec(soundtest::MonitorFormat{rate, true});
    QVERIFY2(rec.start(&err), qPrintable(err));
    SpiedPlayer player(out);
    constexpr int kPlays = 24;
    for (int k = 0; k < kPlays; ++k) {
        player.stop();
        player.setMovie(k % 2 ? movieB : movieA);
        player.setPosition(0);
        player.play();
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
    const QString latency = sinkLatency();
    const auto heard = rec.takeFloats();

    // Each run of sound on a side is one play; its frames lie where the
    // late part of the sound (25 ms in) says they do.
    const int64_t fade = rate / 200, check = rate / 50, late = fade + check;
    int plays = 0, whole = 0;
    QStringList cut;
    for (int c = 0; c < 2; ++c) {
        int64_t from = 0;
        for (int64_t onset; (onset = firstSound(heard, c, from)) >= 0;) {
            ++plays;
            // Frames lost at the front would put frame 0 before the onset;
            // the play before on this side ended long before that.
            const int64_t reach = rate / 20;
            const int64_t at = locate(heard, c, expected[c], 1, 0, late, 128, onset - reach, reach);
            int64_t lost = -1;
            if (at >= 0) {
                lost = 0;
                for (int64_t j = 1; j < late; ++j) {
                    const float want =
                        j < fade ? expected[c][size_t(j)] * (float(j) / float(fade)) : expected[c][size_t(j)];
                    if (std::abs(heard[size_t(at + j) * 2 + size_t(c)] - want) > 1e-7f)
                        lost = j;
                }
            }
            if (lost == 0)
                ++whole;
            else
                cut << QStringLiteral("%1 at %2 s: %3")
                           .arg(c ? "B" : "A")
                           .arg(double(onset) / rate, 0, 'f', 3)
                           .arg(lost < 0 ? QStringLiteral("not found")
                                         : QStringLiteral("differs up to frame %1").arg(lost));
            from = endOfSound(heard, c, onset);
        }
    }
    qInfo("%d plays heard, %d whole from their first frame; sink %s, output glitches %lld%s%s", plays, whole,
          qPrintable(latency), static_cast<long long>(out->glitches()),
          cut.isEmpty() ? "" : "; cut: ", qPrintable(cut.join(QStringLiteral(", "))));
    QCOMPARE(plays, kPlays);
    QCOMPARE(whole, plays);
}

QTEST_MAIN(TestTransparent)
#include "tst_transparent.moc"
