// The PipeWire output plays at the rate the graph runs at, so that the
// graph converts nothing: a file at that rate reaches the sink sample for
// sample. The private PipeWire of tests/with-pulse.sh is set to another rate
// than its usual 48 kHz, and a float sink that runs at the graph's rate is
// recorded at that rate, where nothing converts on the way back either.
#include "media/audiooutput.h"
#include "media/movie.h"
#include "mediafixture.h"
#include "outputundertest.h"

#include <QFile>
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
// takes every rate does. It lasts as long as the pw-cli that made it.
constexpr const char* kFollowingSink = "graphnull";
bool makeFollowingSink(QProcess& maker) {
    maker.start("pw-cli", {});
    if (!maker.waitForStarted())
        return false;
    maker.write(QByteArray("create-node adapter { factory.name=support.null-audio-sink node.name=") +
                kFollowingSink +
                " media.class=Audio/Sink audio.format=F32LE audio.channels=2 audio.position=[ FL FR ] }\n");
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
// two different chirps, below full scale.
std::vector<float> writeFloatWav(const QString& path, int rate, int frames) {
    std::vector<float> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        samples[2 * size_t(i)] = float(0.5 * std::sin(2 * M_PI * (300 * t + 200 * t * t)));
        samples[2 * size_t(i) + 1] = float(-0.4 * std::sin(2 * M_PI * (2500 * t - 300 * t * t)));
    }
    const auto le32 = [](QByteArray& b, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.append(char((v >> (8 * k)) & 0xff));
    };
    const auto le16 = [](QByteArray& b, uint16_t v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    const uint32_t bytes = uint32_t(samples.size() * sizeof(float));
    QByteArray h("RIFF");
    le32(h, 36 + bytes);
    h.append("WAVEfmt ");
    le32(h, 16);
    le16(h, 3); // IEEE float
    le16(h, 2);
    le32(h, uint32_t(rate));
    le32(h, uint32_t(rate) * 8);
    le16(h, 8);
    le16(h, 32);
    h.append("data");
    le32(h, bytes);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(h) != h.size() ||
        f.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes)
        return {};
    return samples;
}

} // namespace

class TestGraphRate : public QObject {
    Q_OBJECT

private slots:
    void fileAtTheGraphsRateReachesItUntouched();
};

void TestGraphRate::fileAtTheGraphsRateReachesItUntouched() {
    if (qEnvironmentVariableIsEmpty("SONIVARA_TEST_PULSE") ||
        qEnvironmentVariable("SONIVARA_SOUND_SERVER") != QLatin1String("pipewire") ||
        soundtest::outputUnderTest() != soundtest::Output::PipeWire)
        QSKIP("needs the PipeWire output on the private PipeWire of tests/with-pulse.sh");
    if (QStandardPaths::findExecutable("pw-metadata").isEmpty() ||
        QStandardPaths::findExecutable("parec").isEmpty())
        QSKIP("needs pw-metadata and parec");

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
        QVERIFY(!writeFloatWav(before, out->rate(), out->rate() / 10).empty());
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
    const std::vector<float> file = writeFloatWav(path, kGraphRate, frames);
    QVERIFY(!file.empty());
    QString err;
    auto movie = media::FileMovie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));

    // A private PipeWire under load now and then drops a graph cycle from
    // the monitor: a hole of exact silence in a sound that has none, with
    // the output counting no glitch of its own. That recording says nothing
    // about the rate and is taken again, twice at most; any other difference fails.
    struct Heard {
        size_t compared = 0, differ = 0, longestSilence = 0;
        float worst = 0;
    };
    const auto playAndCompare = [&](Heard* result) {
        QProcess rec;
        rec.start("parec",
                  {"-d", QString::fromLatin1(kFollowingSink) + ".monitor", "--raw", "--format=float32le",
                   "--rate=" + QString::number(kGraphRate), "--channels=2", "--latency-msec=10"});
        QVERIFY(rec.waitForStarted());
        QTest::qWait(300);
        playToEnd(movie);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300);
        rec.terminate();
        QVERIFY(rec.waitForFinished(5000));
        // Read straight into the samples: a copy out of a QByteArray that may be
        // Qt's shared empty one trips GCC 14's bounds check.
        std::vector<float> heard(size_t(rec.bytesAvailable()) / sizeof(float));
        const auto bytes = qint64(heard.size() * sizeof(float));
        QCOMPARE(rec.read(reinterpret_cast<char*>(heard.data()), bytes), bytes);

        // Past the fade in, where the sound is the file's own: find the file's
        // frame there in the recording, then compare every frame after it.
        const size_t from = size_t(kGraphRate / 100);
        size_t at = 0;
        while (at + 1 < heard.size() / 2 &&
               !(heard[2 * at] == file[2 * from] && heard[2 * at + 1] == file[2 * from + 1]))
            ++at;
        QVERIFY2(at + 1 < heard.size() / 2, "the file's sound was not found on the sink");
        const size_t n = std::min(size_t(frames) - from, heard.size() / 2 - at);
        QVERIFY(n > size_t(frames) * 9 / 10);
        Heard r;
        r.compared = n;
        size_t silence = 0;
        for (size_t i = 0; i < n; ++i) {
            const bool quiet = heard[2 * (at + i)] == 0.0f && heard[2 * (at + i) + 1] == 0.0f;
            silence = quiet ? silence + 1 : 0;
            r.longestSilence = std::max(r.longestSilence, silence);
            for (int c = 0; c < 2; ++c) {
                const float d = std::abs(heard[2 * (at + i) + c] - file[2 * (from + i) + c]);
                r.differ += d != 0;
                r.worst = std::max(r.worst, d);
            }
        }
        *result = r;
    };
    Heard heard;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const int64_t glitchesBefore = out->glitches();
        playAndCompare(&heard);
        if (QTest::currentTestFailed())
            return;
        qInfo("%zu frames compared at %d Hz: %zu samples differ, by %g at most; longest silence %zu frames",
              heard.compared, kGraphRate, heard.differ, double(heard.worst), heard.longestSilence);
        // The file's chirps never hold two silent frames in a row.
        const bool serverHole = heard.longestSilence >= 64 && out->glitches() == glitchesBefore;
        if (heard.differ == 0 || !serverHole || attempt == 3)
            break;
        qInfo("the server dropped a cycle from the monitor in attempt %d; recording again", attempt);
    }
    QCOMPARE(heard.differ, size_t(0));
}

QTEST_MAIN(TestGraphRate)
#include "tst_graphrate.moc"
