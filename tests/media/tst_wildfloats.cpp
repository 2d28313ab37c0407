// Float files that hold what is no sound (NaN, infinities, huge values),
// played through the private sound server of tests/with-pulse.sh onto its
// float null sink: the sink's monitor, recorded as floats, holds the very
// samples the program gave the server, and those of another client's
// control tone beside them, which must come through untouched.
#include "controltone.h"
#include "media/movie.h"
#include "media/playout.h"
#include "mediafixture.h"
#include "monitorrecorder.h"
#include "outputundertest.h"
#include "serversilence.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>

using Movie = media::FileMovie;
using mediatest::SpiedPlayer;
using mediatest::Wild;

class TestWildFloats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingButSoundReachesTheSink_data();
    void nothingButSoundReachesTheSink();

private:
    QTemporaryDir dir_;
};

void TestWildFloats::initTestCase() {
    if (qEnvironmentVariableIsEmpty("SONIVARA_TEST_PULSE"))
        QSKIP("needs the private sound server of tests/with-pulse.sh");
    qInfo("playing through the %s", soundtest::nameOf(soundtest::outputUnderTest()));
}

void TestWildFloats::nothingButSoundReachesTheSink_data() {
    QTest::addColumn<int>("wild");
    QTest::newRow("one NaN") << int(Wild::NotANumber);
    QTest::newRow("one 3e38") << int(Wild::Huge);
    QTest::newRow("a file of 1e30") << int(Wild::Enormous);
}

void TestWildFloats::nothingButSoundReachesTheSink() {
    QFETCH(int, wild);
    constexpr int kRate = soundtest::MonitorRecorder::kRate; // the sink's, so nothing is resampled
    constexpr double kSeconds = 1.5;
    const auto samples = mediatest::wildSound(Wild(wild), kRate, kSeconds);
    const auto tame = mediatest::tamed(samples);
    const auto frames = int64_t(samples.size() / 2);
    const QString path = dir_.filePath(QStringLiteral("wild%1.wav").arg(wild));
    QVERIFY(mediatest::writeFloatWav(path, kRate, 2, 32, samples));
    QString err;
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));

    auto out = soundtest::makeOutput();
    QTRY_VERIFY(out->hasDevice());
    soundtest::MonitorRecorder rec(soundtest::MonitorFormat{kRate, true});
    soundtest::ControlTone control;
    QVERIFY2(rec.start(&err), qPrintable(err));
    QVERIFY2(control.start(&err), qPrintable(err));
    SpiedPlayer player(out);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    player.setMovie(movie);
    QTest::qWait(200); // the control tone under way
    player.play();
    QVERIFY(stopped.wait(10000));
    QTest::qWait(300);
    const std::vector<float> heard = rec.takeFloats();
    control.stop();
    QVERIFY(heard.size() > size_t(frames) * 2);

    // Not one sample beyond full scale or not a number, on either channel.
    const auto wildHeard =
        std::count_if(heard.begin(), heard.end(), [](float v) { return !(std::abs(v) <= 1.0f); });
    QCOMPARE(wildHeard, 0);

    // The control tone (the right channel; ours is silent there) keeps its
    // level in every block while ours plays; a block that the server
    // dropped for every stream is silent on both channels.
    int64_t onset = 0;
    while (onset < int64_t(heard.size() / 2) && heard[size_t(onset) * 2] == 0.0f)
        ++onset;
    QVERIFY2(onset < int64_t(heard.size() / 2), "our sound never arrived");
    constexpr int64_t kBlock = kRate / 100;
    const float tonePeak = float(soundtest::ControlTone::kAmplitude) / 32768.0f;
    int64_t spoilt = 0;
    for (int64_t b = onset; b + kBlock <= std::min<int64_t>(onset + frames, int64_t(heard.size() / 2));
         b += kBlock) {
        float left = 0, right = 0;
        for (int64_t i = b; i < b + kBlock; ++i) {
            left = std::max(left, std::abs(heard[size_t(i) * 2]));
            right = std::max(right, std::abs(heard[size_t(i) * 2 + 1]));
        }
        const bool serverDrop = left == 0.0f && right == 0.0f;
        if (!serverDrop && std::abs(right - tonePeak) > 0.01f)
            ++spoilt;
    }
    QCOMPARE(spoilt, 0);

    // Ours arrives as the tamed file, bit for bit, after the fade in.
    const int64_t fade = kRate / 200;
    const auto want = [&](int64_t j) { return float(tame[size_t(j) * 2]); };
    const soundtest::Walk w = soundtest::walk(
        heard, 0, want, fade, frames, onset - 1,
        soundtest::onPipeWire() ? soundtest::Control::channel(heard, 2, 1) : soundtest::Control{});
    QVERIFY2(
        w.differ == 0,
        qPrintable(
            QStringLiteral("%1 samples differ, the first at frame %2").arg(w.differ).arg(w.firstDiffer)));
}

QTEST_MAIN(TestWildFloats)
#include "tst_wildfloats.moc"
