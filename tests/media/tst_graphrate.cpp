// The PipeWire output plays at the rate the graph runs at, so that the
// graph converts nothing: a file at that rate reaches the sink sample for
// sample. The private PipeWire of tests/with-pulse.sh is set to another rate
// than its usual 48 kHz, and a float sink that runs at the graph's rate is
// recorded at that rate, where nothing converts on the way back either.
#include "controltone.h"
#include "media/movie.h"
#include "media/playout.h"
#include "mediafixture.h"
#include "outputundertest.h"
#include "serversilence.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

constexpr int kGraphRate = 44100;

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool setGraphRate(int rate) {
    return run("pw-metadata", {"-n", "settings", "0", "clock.force-rate", QString::number(rate)});
}

// The harness's sink keeps the rate it was made with, and PipeWire 1.x
// converts the graph's sound into it (0.3 let it follow the graph). This
// one has no rate of its own: it runs at the graph's, as a sound card that
// takes every rate does. It has rear channels for the control tone beside
// the sound, which plays on the front two. It lasts as long as the pw-cli
// that made it.
constexpr const char* kFollowingSink = "graphnull";
bool makeFollowingSink(QProcess& maker) {
    maker.start("pw-cli", {});
    if (!maker.waitForStarted())
        return false;
    maker.write(
        QByteArray("create-node adapter { factory.name=support.null-audio-sink node.name=") + kFollowingSink +
        " media.class=Audio/Sink audio.format=F32LE audio.channels=4 audio.position=[ FL FR RL RR ] }\n");
    for (int tries = 0; tries < 100; ++tries) {
        QProcess list;
        list.start("pactl", {"list", "short", "sinks"});
        if (list.waitForFinished(10000) && list.readAllStandardOutput().contains(kFollowingSink))
            return run("pactl", {"set-default-sink", kFollowingSink});
        QTest::qWait(50);
    }
    return false;
}

// A float WAV of our own making, so the test knows every sample exactly:
// two different chirps, below full scale; what it holds, as floats.
std::vector<float> writeChirps(const QString& path, int rate, int frames) {
    std::vector<double> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        samples[2 * size_t(i)] = float(0.5 * std::sin(2 * M_PI * (300 * t + 200 * t * t)));
        samples[2 * size_t(i) + 1] = float(-0.4 * std::sin(2 * M_PI * (2500 * t - 300 * t * t)));
    }
    if (!mediatest::writeFloatWav(path, rate, 2, 32, samples))
        return {};
    return std::vector<float>(samples.begin(), samples.end());
}

} // namespace

class TestGraphRate : public QObject {
    Q_OBJECT

private slots:
    void fileAtTheGraphsRateReachesItUntouched();
};

void TestGraphRate::fileAtTheGraphsRateReachesItUntouched() {
    if (qEnvironmentVariableIsEmpty("SONIVARA_TEST_PULSE") || !soundtest::onPipeWire() ||
        soundtest::outputUnderTest() != soundtest::Output::PipeWire)
        QSKIP("needs the PipeWire output on the private PipeWire of tests/with-pulse.sh");
    if (QStandardPaths::findExecutable("pw-metadata").isEmpty() ||
        QStandardPaths::findExecutable("pw-cli").isEmpty())
        QSKIP("needs pw-metadata and pw-cli");

    QProcess maker;
    const auto gone = qScopeGuard([&maker] {
        run("pactl", {"set-default-sink", qEnvironmentVariable("PULSE_SINK", "testnull")});
        maker.kill();
        maker.waitForFinished();
    });
    QVERIFY2(makeFollowingSink(maker), "no sink that follows the graph's rate");
    QTemporaryDir dir;

    // The output has played at the graph's former rate and rests, its
    // stream kept: the new rate is taken over all the same, and the next
    // play is at it.
    const auto back = qScopeGuard([] { setGraphRate(0); });
    QVERIFY(setGraphRate(48000));
    auto out = soundtest::makeOutput(200);
    QTRY_COMPARE(out->rate(), 48000);
    const auto playToEnd = [&out](const auto& movie) {
        mediatest::SpiedPlayer player(out);
        QSignalSpy stopped(&player, &mediatest::SpiedPlayer::stopped);
        player.setMovie(movie);
        player.play();
        QVERIFY(stopped.wait(10000));
    };
    {
        const QString before = dir.filePath("before.wav");
        QVERIFY(!writeChirps(before, out->rate(), out->rate() / 10).empty());
        QString err;
        auto movie = media::FileMovie::open(before, &err);
        QVERIFY2(movie, qPrintable(err));
        playToEnd(movie);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!out->streamOpen(), 5000);
    QVERIFY(setGraphRate(kGraphRate));
    QTRY_COMPARE(out->rate(), kGraphRate);

    const QString path = dir.filePath("chirps.wav");
    const int frames = kGraphRate; // one second
    const std::vector<float> file = writeChirps(path, kGraphRate, frames);
    QVERIFY(!file.empty());
    QString err;
    auto movie = media::FileMovie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));

    // The sink's monitor, as floats at the graph's rate: from a float sink
    // those are the very samples the stream gave it. A private PipeWire under
    // load now and then lets a graph cycle pass without the stream, which
    // then goes on where it was or a little further on; where the control
    // tone on the rear was silent over the same frames and the output
    // counted no glitch of its own, the comparison steps over such a silence
    // (the file's chirps never hold two silent frames in a row). A recording
    // that such silences spoil all the same is taken again, twice at most;
    // any other difference fails.
    struct Heard {
        int64_t compared = 0;
        soundtest::Walk walk[2];
        bool serverSilence = false;
        bool glitchFree = true;
    };
    const auto playAndCompare = [&](Heard* result) {
        soundtest::ControlledRecording rec(kGraphRate, true, kFollowingSink);
        QString why;
        QVERIFY2(rec.start(&why), qPrintable(why));
        const int64_t glitchesBefore = out->glitches();
        QElapsedTimer recording;
        recording.start();
        playToEnd(movie);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300);
        const auto due = size_t(recording.elapsed() * kGraphRate / 1000 - kGraphRate / 20);
        QTRY_VERIFY_WITH_TIMEOUT(rec.received() >= due, 5000);
        QVERIFY2(rec.failure().isEmpty(), qPrintable(rec.failure()));
        soundtest::ControlledRecording::Take take = rec.take();
        const std::vector<float>& heard = take.stereo;
        const bool glitchFree = out->glitches() == glitchesBefore;
        const soundtest::Control evidence = glitchFree ? std::move(take.control) : soundtest::Control{};

        // Past the fade in, where the sound is the file's own: find the file's
        // frame there in the recording, then compare every frame after it.
        const int64_t from = kGraphRate / 100;
        const int64_t recorded = int64_t(heard.size() / 2);
        int64_t at = 0;
        while (at < recorded && !(heard[2 * size_t(at)] == file[2 * size_t(from)] &&
                                  heard[2 * size_t(at) + 1] == file[2 * size_t(from) + 1]))
            ++at;
        QVERIFY2(at < recorded, "the file's sound was not found on the sink");
        Heard r;
        r.compared = frames - from;
        r.glitchFree = glitchFree;
        for (int c = 0; c < 2; ++c) {
            const auto want = [&](int64_t j) { return file[2 * size_t(j) + size_t(c)]; };
            r.walk[c] = soundtest::walk(heard, c, want, from, frames, at - from, evidence);
            // Within the sound only: silence follows its end.
            r.serverSilence =
                r.serverSilence || soundtest::serverSilenceIn(heard, c, at, r.walk[c].at + frames, evidence);
        }
        *result = r;
    };
    Heard heard;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        playAndCompare(&heard);
        if (QTest::currentTestFailed())
            return;
        const bool glitchFree = heard.glitchFree;
        for (int c = 0; c < 2; ++c) {
            const soundtest::Walk& w = heard.walk[c];
            qInfo("channel %d: %lld frames compared at %d Hz, %lld differ (the first at frame %lld); "
                  "%lld silences of the server's stepped over, %lld frames in all",
                  c, static_cast<long long>(heard.compared), kGraphRate, static_cast<long long>(w.differ),
                  static_cast<long long>(w.firstDiffer), static_cast<long long>(w.silences),
                  static_cast<long long>(w.silent));
        }
        const bool differ = heard.walk[0].differ > 0 || heard.walk[1].differ > 0;
        if (!differ || !glitchFree || !heard.serverSilence || attempt == 3) {
            QVERIFY2(glitchFree, "the output ran dry");
            break;
        }
        qInfo("the server's silences spoilt attempt %d; recording again", attempt);
    }
    for (const soundtest::Walk& w : heard.walk) {
        QCOMPARE(w.differ, int64_t(0));
        // Stepping over the server's silences must not have stepped over the sound.
        QVERIFY(w.silent < heard.compared / 10);
    }
}

QTEST_MAIN(TestGraphRate)
#include "tst_graphrate.moc"
