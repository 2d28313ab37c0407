// A and B lined up as the sink hears them: the table of pairs played
// through the engine on a float null sink at 44.1 and at 48 kHz, and every
// play located in its file sample by sample. In each pair whose content one
// codec delays, the delayed sound's play starts where its content starts, so
// that B's content frame 0 reaches the sink at the same frame of its play as
// A's does: on every play, on a switch from the other sound and from rest.
#include "controltone.h"
#include "media/decoder.h"
#include "media/engine.h"
#include "media/lineup.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/playout.h"
#include "mediafixture.h"
#include "outputundertest.h"
#include "pairfixture.h"
#include "serversilence.h"
#include "soundserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <limits>
#include <map>

using media::FileMovie;
using mediatest::SpiedPlayer;

namespace {

constexpr double kPlaySeconds = 0.12;
constexpr float kTolerance = 1e-6f; // a resampler's float rounding, where the rates differ
constexpr float kFaintest = 1e-3f;  // -60 dB: the faintest window that places a play

// The file's whole sound as the engine decodes it at rate, from its first
// sample: interleaved stereo, the first second.
std::vector<float> reference(const FileMovie& movie, int rate) {
    auto d = media::Decoder::open(movie.impl(), 0, rate, nullptr);
    std::vector<float> out(size_t(rate) * 2);
    const int got = d ? d->read(out.data(), rate) : 0;
    out.resize(size_t(got) * 2);
    return out;
}

struct Play {
    int movie = -1;         // 0 A, 1 B
    int64_t firstFrame = 0; // the frame of its file (at the sink's rate) the play started at
    bool placed = false;    // its fade in was found, so firstFrame is exact
    int64_t heardAt = 0;    // the recording frame it was first found at
    int64_t fadeAt = 0;     // the recording frame its fade in starts at, where placed
    int64_t until = 0;      // the recording frame up to which it is its file
    int64_t strayAt = -1;   // sound after its end that is neither its fade out nor the next play
};

struct Found {
    std::vector<Play> plays;
    int64_t serverSilences = 0; // stepped over on the control's evidence
};

bool matches(const std::vector<float>& rec, int64_t at, const std::vector<float>& ref, int64_t from,
             int64_t frames) {
    if (at < 0 || from < 0 || size_t(at + frames) * 2 > rec.size() || size_t(from + frames) * 2 > ref.size())
        return false;
    for (int64_t k = 0; k < frames * 2; ++k)
        if (std::abs(rec[size_t(at * 2 + k)] - ref[size_t(from * 2 + k)]) > kTolerance)
            return false;
    return true;
}

// The plays in a recording, of the movies in the order given: runs of frames
// that are one stretch of that movie's reference, sample by sample, each
// placed by its fade in (5 ms from 0 to full, linear), which tells which
// frame of the file came first. The order tells the plays apart where the
// two files hold the same samples. A play goes on only where every frame
// since the last window found of it is its file's, or a silence that the
// control shows to be the server's.
Found findPlays(const std::vector<float>& rec, const std::vector<float> refs[2],
                const std::vector<int>& order, int rate, const soundtest::Control& control) {
    const int64_t frames = int64_t(rec.size() / 2), fade = rate / 200, hop = 256, window = 64;
    Found found;
    std::vector<Play>& plays = found.plays;
    int64_t offset = 0;   // of the play being followed: file frame = recording frame + offset
    int64_t followed = 0; // the recording frame up to which it was followed
    for (int64_t i = 0; i + window < frames; i += hop) {
        bool sound = false;
        for (int64_t k = 0; k < window && !sound; ++k)
            sound = rec[size_t(i + k) * 2] != 0.0f || rec[size_t(i + k) * 2 + 1] != 0.0f;
        if (!sound)
            continue;
        if (!plays.empty()) {
            const auto& ref = refs[plays.back().movie];
            soundtest::Walk w[2];
            for (int c = 0; c < 2; ++c) {
                const auto want = [&ref, c](int64_t j) {
                    return j >= 0 && size_t(j) * 2 + 1 < ref.size() ? ref[size_t(j * 2 + c)]
                                                                    : std::numeric_limits<float>::quiet_NaN();
                };
                w[c] = soundtest::walk(rec, c, want, followed + offset, i + window + offset, -offset, control,
                                       kTolerance);
            }
            if (w[0].differ == 0 && w[1].differ == 0 && w[0].at == w[1].at) {
                found.serverSilences += w[0].silences;
                offset = -w[0].at;
                followed = i + window;
                plays.back().until = followed;
                continue;
            }
            // It stopped, or something else came in.
            plays.back().until = followed;
            for (int c = 0; c < 2; ++c)
                if (w[c].firstDiffer >= 0)
                    plays.back().until = std::max(plays.back().until, w[c].at + w[c].firstDiffer);
        }
        if (plays.size() == order.size())
            break;
        // Sound this faint does not tell where in its file it is: the edge of
        // a pause, a few samples of one or two steps, matches the edge of
        // every other pause. The play is told from a later window, and its
        // fade in is looked for from there.
        float peak = 0.0f;
        for (int64_t k = 0; k < window * 2; ++k)
            peak = std::max(peak, std::abs(rec[size_t(i * 2 + k)]));
        if (peak < kFaintest)
            continue;
        const int m = order[plays.size()];
        const int64_t refFrames = int64_t(refs[m].size() / 2);
        // A sound that repeats (a sine) matches at several frames of its
        // file: the one its fade in places is the play's.
        Play p;
        p.movie = m;
        p.heardAt = i;
        p.fadeAt = i;
        const Play* previous = plays.empty() ? nullptr : &plays.back();
        const int64_t previousOffset = offset;
        bool any = false;
        for (int64_t f = 0; f + window <= refFrames && !p.placed; ++f) {
            if (!matches(rec, i, refs[m], f, window))
                continue;
            const int64_t at = f - i;
            if (!any)
                offset = at;
            any = true;
            // Where the fade in starts: from there the file's frames scaled
            // by j / fade, and unscaled after it. On a switch the sound
            // before may still fade out under it (by 1 - k / fade from where
            // it was stopped, along its own file): that is taken out first.
            const auto before = [&](int64_t t, int c, int64_t q0) -> float {
                if (!previous || t >= q0 + fade)
                    return 0.0f;
                const float g = t < q0 ? 1.0f : 1.0f - float(t - q0) / float(fade);
                const int64_t g0 = t + previousOffset;
                const auto& ref = refs[previous->movie];
                return g0 >= 0 && size_t(g0) * 2 + 1 < ref.size() ? ref[size_t(g0 * 2 + c)] * g : 0.0f;
            };
            for (int64_t p0 = i - 1; p0 >= std::max<int64_t>(i - hop - fade, 0) && !p.placed; --p0) {
                if (p0 + at < 0 || !matches(rec, p0 + fade, refs[m], p0 + fade + at, window))
                    continue;
                // No sound before it fading out under it, or one stopped
                // less than a fade before its start, or after it.
                constexpr int64_t kNone = INT64_MIN / 2; // nothing fading out under it
                std::vector<int64_t> stops{kNone};
                for (int64_t q0 = p0 - fade + 1; previous && q0 <= p0 + fade; ++q0)
                    stops.push_back(q0);
                for (const int64_t q0 : stops) {
                    bool fits = true;
                    for (int64_t t = q0 == kNone ? p0 : std::min(p0, q0); t < p0 + fade && fits; ++t)
                        for (int c = 0; c < 2 && fits; ++c) {
                            const float in =
                                t < p0 ? 0.0f
                                       : refs[m][size_t((t + at) * 2 + c)] * (float(t - p0) / float(fade));
                            fits = std::abs(rec[size_t(t * 2 + c)] - in - before(t, c, q0)) <= kTolerance;
                        }
                    if (fits) {
                        p.placed = true;
                        p.fadeAt = p0;
                        p.firstFrame = p0 + at;
                        offset = at;
                        break;
                    }
                }
            }
        }
        if (!any)
            continue; // a fade: what lies between the plays is judged below
        plays.push_back(p);
        followed = i + window;
        plays.back().until = followed;
    }
    // After a play's file stops it fades out (a fade, from a frame on), then
    // there is silence until the next play's fade in or the recording's end.
    for (size_t k = 0; k < plays.size(); ++k) {
        const int64_t to = k + 1 < plays.size() ? plays[k + 1].fadeAt : frames;
        for (int64_t t = plays[k].until + fade + 1; t < to && plays[k].strayAt < 0; ++t)
            if (rec[size_t(t) * 2] != 0.0f || rec[size_t(t) * 2 + 1] != 0.0f)
                plays[k].strayAt = t;
    }
    return found;
}

} // namespace

class TestLined : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::vector<mediatest::PairCase> pairs_;
    std::map<int, std::unique_ptr<soundtest::SoundServer>> servers_;
    std::map<int, std::shared_ptr<media::Playout>> outputs_; // one a server, for all its rows

    bool useSink(int rate) {
        auto& server = servers_[rate];
        if (!server)
            server =
                std::make_unique<soundtest::SoundServer>(dir_.filePath(QStringLiteral("server%1").arg(rate)),
                                                         QString(), rate, soundtest::onPipeWire() ? 4 : 2);
        server->aimHere();
        QString err;
        if (!server->start(&err)) {
            qWarning("%s", qPrintable(err));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pactl").isEmpty())
            QSKIP("needs a sound server and pactl");
        QVERIFY(dir_.isValid());
        QString why;
        pairs_ = mediatest::makePairs(dir_, &why);
        QVERIFY2(!pairs_.empty(), qPrintable(why));
    }
    void playsThrough() { qInfo("playing through the %s", soundtest::nameOf(soundtest::outputUnderTest())); }
    void cleanupTestCase() {
        outputs_.clear();
        servers_.clear();
    }

    void pairs_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rate");
        for (const int rate : {44100, 48000})
            for (size_t i = 0; i < pairs_.size(); ++i)
                // A silent play cannot be found in the recording; that
                // nothing moves it is tst_alignment's.
                if (!QString::fromLatin1(pairs_[i].name).startsWith("silent"))
                    QTest::addRow("%s at %d", pairs_[i].name, rate) << int(i) << rate;
    }
    void pairs() {
        QFETCH(int, row);
        QFETCH(int, rate);
        const mediatest::PairCase& pair = pairs_[size_t(row)];
        auto& out = outputs_[rate];
        if (!out) {
            QVERIFY(useSink(rate));
            out = soundtest::makeOutput();
            for (int i = 0; i < 500 && (!out->hasDevice() || out->rate() != rate); ++i)
                QTest::qWait(10);
        }
        QCOMPARE(out->rate(), rate);

        // As the engine opens and lines up a drop's pair for this output.
        auto engine = media::makeEngine(out);
        const auto lined = engine->lineUp(engine->open(pair.a), engine->open(pair.b));
        QVERIFY(lined.a && lined.b);
        const auto* fa = dynamic_cast<const FileMovie*>(lined.a.get());
        const auto* fb = dynamic_cast<const FileMovie*>(lined.b.get());
        QVERIFY(fa && fb);
        const std::vector<float> refs[2] = {reference(*fa, rate), reference(*fb, rate)};
        // Where each file's content starts, in its frames at the sink's rate.
        const int laterRate = pair.lagSamples < 0 ? fa->sampleRate() : fb->sampleRate();
        const double lag = pair.aligned ? double(pair.lagSamples) * rate / laterRate : 0.0;
        const double content[2] = {lag < 0 ? -lag : 0.0, lag > 0 ? lag : 0.0};

        // Plays as the window makes them: A, a switch to B, a switch back,
        // B from rest, A from rest, and a switch to B.
        struct Step {
            int movie;
            bool fromRest;
        };
        const Step steps[] = {{0, true}, {1, false}, {0, false}, {1, true}, {0, true}, {1, false}};
        SpiedPlayer player(out);
        soundtest::ControlledRecording rec(rate, soundtest::onPipeWire());
        QString err;
        QVERIFY2(rec.start(&err), qPrintable(err));
        const int64_t glitchesBefore = out->glitches();
        for (const Step& s : steps) {
            if (s.fromRest) {
                player.stop();
                QTest::qWait(150);
            }
            player.stop();
            player.setMovie(s.movie ? lined.b : lined.a);
            player.setPosition(0);
            player.play();
            QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0, 5000);
            QTest::qWait(int(kPlaySeconds * 1000));
        }
        player.stop();
        QTest::qWait(300);
        const int64_t glitches = out->glitches() - glitchesBefore;
        soundtest::ControlledRecording::Take take = rec.take();
        const std::vector<float>& heard = take.stereo;
        // A starved output's silences are its own, whatever the server did.
        const soundtest::Control evidence = glitches == 0 ? std::move(take.control) : soundtest::Control{};
        std::vector<int> order;
        for (const Step& s : steps)
            order.push_back(s.movie);
        const Found all = findPlays(heard, refs, order, rate, evidence);
        const std::vector<Play>& plays = all.plays;

        QStringList found;
        for (const Play& p : plays)
            found << QStringLiteral("%1%2")
                         .arg(p.movie ? 'B' : 'A')
                         .arg(p.placed ? QString::number(p.firstFrame) : QStringLiteral("?"));
        qInfo("%s at %d Hz: plays start at file frame %s; content at A %.2f, B %.2f; output glitches %lld; "
              "server silences stepped over %lld",
              pair.name, rate, qPrintable(found.join(' ')), content[0], content[1],
              static_cast<long long>(glitches), static_cast<long long>(all.serverSilences));
        QCOMPARE(int(plays.size()), int(std::size(steps)));
        for (size_t k = 0; k < plays.size(); ++k) {
            const Play& p = plays[k];
            QCOMPARE(p.movie, steps[k].movie);
            if (!p.placed) {
                // What the sink heard where its fade in should be, from a
                // hop and a fade before the frame it was found at.
                QStringList around;
                for (int64_t t = std::max<int64_t>(p.heardAt - 256 - rate / 200, 0); t < p.heardAt; t += 4)
                    around << QStringLiteral("%1:%2/%3")
                                  .arg(t)
                                  .arg(heard[size_t(t * 2)])
                                  .arg(heard[size_t(t * 2 + 1)]);
                qInfo("play %d, found at recording frame %lld: %s", int(k), static_cast<long long>(p.heardAt),
                      qPrintable(around.join(' ')));
            }
            QVERIFY2(p.placed, qPrintable(QStringLiteral("play %1 not placed").arg(k)));
            QVERIFY2(p.strayAt < 0,
                     qPrintable(QStringLiteral("play %1 is its file up to recording frame %2, "
                                               "then there is sound at %3 that is not its fade out")
                                    .arg(k)
                                    .arg(p.until)
                                    .arg(p.strayAt)));
            // The play's first frame is where its content starts: B's
            // content frame 0 comes at the frame of its play where A's does.
            QVERIFY2(std::abs(double(p.firstFrame) - content[size_t(p.movie)]) <= 1.0,
                     qPrintable(QStringLiteral("play %1 starts at %2").arg(k).arg(p.firstFrame)));
        }
    }
};

QTEST_MAIN(TestLined)
#include "tst_lined.moc"
