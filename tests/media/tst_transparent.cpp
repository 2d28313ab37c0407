// What reaches the sink, sample by sample, against what the files hold. The
// test runs sound servers of its own with a float null sink at 48 kHz and at
// 44.1 kHz and records the sink's monitor as floats at the sink's rate: from
// a float sink those are the very samples the program gave the server, so
// whatever the program does to the sound shows here, down to the last bit.
#include "controltone.h"
#include "latencyholder.h"
#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/playout.h"
#include "media/pulsesink.h"
#include "mediafixture.h"
#include "soundanalysis.h"
#include "soundserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

using media::Playout;
using Movie = media::FileMovie;
using mediatest::SpiedPlayer;
using namespace soundtest; // the analysis of recordings

namespace {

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

// Whether a recording is taken again, three at most: one in which the
// output ran dry shows what a starved process plays (the gap tests judge
// that), not what the program does to the sound, and so does one that the
// server's silences (which the control shows) spoilt.
bool recordAgain(int attempt, int64_t glitches, bool spoiltByServer, const QString& detail = {}) {
    if (attempt >= 3 || (glitches == 0 && !spoiltByServer))
        return false;
    const QString why = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    qInfo("%s in attempt %d%s; recording again",
          glitches ? "the output ran dry" : "the server's silences spoilt the recording", attempt,
          qPrintable(why));
    return true;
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
    // first use; false if it does not come up. On PipeWire the sink has four
    // channels: the control tone beside the sound plays on the rear.
    bool useSink(int rate);
    // An output on that server once it has learnt the sink's rate.
    std::shared_ptr<Playout> output(int rate);
    // Plays movie from its beginning to its end and returns the float
    // recording, with the control beside it on PipeWire; glitches: how often
    // the output counted a glitch.
    ControlledRecording::Take playAndRecord(const std::shared_ptr<Movie>& movie, int rate,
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
                                                          QString(), rate, onPipeWire() ? 4 : 2);
    server->aimHere();
    QString err;
    if (!server->start(&err)) {
        qWarning("%s", qPrintable(err));
        return false;
    }
    return true;
}

std::shared_ptr<Playout> TestTransparent::output(int rate) {
    auto out = std::make_shared<Playout>(std::make_unique<media::PulseSink>());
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

ControlledRecording::Take TestTransparent::playAndRecord(const std::shared_ptr<Movie>& movie, int rate,
                                                         int64_t* glitches) {
    auto out = output(rate);
    if (!out) {
        qWarning("the output did not take on the sink's rate of %d Hz", rate);
        return {};
    }
    ControlledRecording rec(rate, onPipeWire());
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
    return rec.take();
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
    struct Heard {
        int64_t onset = -1, at = -1;
        int64_t first = 1; // the first sounding frame (the fade in's first is silent)
        Walk walk;
        bool frontDropped = false; // whole cycles the server dropped at the start
        bool serverSilence = false;
    };
    // evidence: the control, where the output counted no glitch.
    const auto compare = [&](const std::vector<float>& rec, int c, const Control& evidence) {
        const int src = channels == 2 ? c : 0; // mono on both sides at its own level
        const auto want = [&](int64_t j) { return expected[size_t(j * channels + src)]; };
        Heard h;
        while (want(h.first) == 0.0f)
            ++h.first;
        h.onset = firstSound(rec, c);
        if (h.onset < 0)
            return h;
        h.serverSilence = serverSilenceIn(rec, c, h.onset, h.onset + frames, evidence);
        // Mostly the file's first sounding frame is the onset.
        h.walk = walk(rec, c, want, fade, frames, h.onset - h.first, evidence);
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
        h.frontDropped = dropped(rec, c, h.at + h.first, evidence);
        h.walk = walk(rec, c, want, fade, frames, h.at, evidence);
        return h;
    };
    int64_t glitches = 0;
    std::vector<float> rec;
    Heard heard[2];
    for (int attempt = 1;; ++attempt) {
        ControlledRecording::Take take = playAndRecord(movie, rate, &glitches);
        rec = std::move(take.stereo);
        QVERIFY(!rec.empty());
        const Control evidence = glitches == 0 ? std::move(take.control) : Control{};
        bool spoilt = false;
        for (int c = 0; c < 2; ++c) {
            heard[c] = compare(rec, c, evidence);
            spoilt = spoilt || (heard[c].serverSilence && (heard[c].at < 0 || heard[c].walk.differ > 0));
        }
        if (!recordAgain(attempt, glitches, spoilt))
            break;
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
    // A tone may lie later than the one before puts it only where the control
    // shows the server's silence since that one began.
    const auto placeTones = [&](const std::vector<float>& rec, int64_t at, int64_t* toneAt,
                                const Control& evidence) {
        int64_t shift = at;
        for (size_t n = 0; n < kToneCount; ++n) {
            if (n > 0) {
                const bool held =
                    evidence.silenceIn(shift + toneFrom[n - 1], shift + toneFrom[n] + 8 * kCycle);
                const int64_t later = held ? 8 * kCycle : 0;
                shift = locate(rec, 0, whole, 2, 0, toneFrom[n], 256, shift + later, later + 4, 2e-7f);
                if (shift < 0)
                    return false;
            }
            toneAt[n] = shift;
        }
        return true;
    };
    // A silence the server made (the control silent with it, the output
    // counting no glitch) may put the sound after it a cycle or two later, which a sine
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
    const auto measure = [&](const std::vector<float>& rec, const int64_t* toneAt, const Control& evidence) {
        const auto silenceFrom = [&](int64_t i) { // a server's silence begins at frame i
            return serverSilenceIn(rec, 0, i, i + kServerSilence, evidence) &&
                   serverSilenceIn(rec, 1, i, i + kServerSilence, evidence);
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
        ControlledRecording::Take take = playAndRecord(movie, sinkRate, &glitches);
        rec = std::move(take.stereo);
        QVERIFY(!rec.empty());
        const Control evidence = glitches == 0 ? std::move(take.control) : Control{};
        const int64_t onset = firstSound(rec, 0);
        QVERIFY(onset >= 0);
        at = locate(rec, 0, whole, 2, 0, fade, 256, onset, fade + 4);
        QVERIFY2(at >= 0, "the sound after the fade in is not one decoder's");
        QVERIFY(at + frames <= int64_t(rec.size() / 2));
        placed = placeTones(rec, at, toneAt, evidence);
        if (placed)
            m = measure(rec, toneAt, evidence);
        const bool spoilt = !evidence.samples.empty() && (!placed || !m.enough);
        if (!recordAgain(attempt, glitches, spoilt))
            break;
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
    if (holdMs > 0 && onPipeWire())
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
    for (int attempt = 1;; ++attempt) {
        const int64_t before = out->glitches();
        ControlledRecording rec(rate, onPipeWire());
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
        ControlledRecording::Take take = rec.take();
        heard = std::move(take.stereo);
        glitches = out->glitches() - before;
        starts = judgeStarts(heard, expected, rate, glitches == 0 ? take.control : Control{}, 1e-7f);
        if (!recordAgain(attempt, glitches, starts.spoiltByServer(), starts.summary()))
            break;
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
    for (int attempt = 1;; ++attempt) {
        const int64_t before = out->glitches();
        ControlledRecording rec(sinkRate, onPipeWire());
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
        ControlledRecording::Take take = rec.take();
        heard = std::move(take.stereo);
        glitches = out->glitches() - before;
        starts = judgeStarts(heard, expected, sinkRate, glitches == 0 ? take.control : Control{},
                             fileRate == sinkRate ? 0 : 2e-7f);
        if (!recordAgain(attempt, glitches, starts.spoiltByServer(), starts.summary()))
            break;
    }
    qInfo("%d -> %d Hz from %.4f s: %s; output glitches %lld", fileRate, sinkRate, double(sample) / fileRate,
          qPrintable(starts.summary()), static_cast<long long>(glitches));
    QCOMPARE(starts.plays, kPlays);
    QCOMPARE(starts.whole, starts.plays);
}

QTEST_MAIN(TestTransparent)
#include "tst_transparent.moc"
