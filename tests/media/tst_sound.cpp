// Real sound through the private PulseAudio server that tests/with-pulse.sh
// starts: what reaches its null sink is recorded from the sink's monitor.
#include "mediafixture.h"

#include "media/deviceoutput.h"
#include "media/movie.h"
#include "media/movieplayer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>

using media::Movie;
using media::MoviePlayer;

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sineReachesTheSink();

private:
    QTemporaryDir dir_;
};

void TestSound::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("SONIVARA_TEST_PULSE"))
        QSKIP("needs the private sound server of tests/with-pulse.sh");
}

void TestSound::sineReachesTheSink()
{
    QString err;
    const QString path = mediatest::makeSound(dir_, "sine.wav", {"-c:a", "pcm_s16le"}, 44100, 1.5,
                                              mediatest::Tone::Sine, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));

    QProcess rec;
    rec.start("parec", {"-d", "testnull.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                        "--latency-msec=10"});
    QVERIFY(rec.waitForStarted());

    auto out = std::make_shared<media::DeviceOutput>();
    QVERIFY(out->hasDevice());
    QVERIFY(out->bufferFrames() > 0);
    MoviePlayer player(nullptr, out);
    QSignalSpy stopped(&player, &MoviePlayer::stopped);
    player.setMovie(movie);
    QTest::qWait(200); // let the recorder settle
    player.play();
    QVERIFY(stopped.wait(10000));
    QTest::qWait(200);
    rec.terminate();
    QVERIFY(rec.waitForFinished());

    const QByteArray raw = rec.readAllStandardOutput();
    std::vector<int16_t> pcm(size_t(raw.size()) / 2);
    std::memcpy(pcm.data(), raw.constData(), pcm.size() * 2);
    qInfo("recorded %zu samples, glitches %lld, buffer %d", pcm.size(), (long long)out->glitches(), out->bufferFrames());
    // The stretch that sounds, and its frequency from its zero crossings.
    size_t first = pcm.size(), last = 0;
    for (size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(pcm[i]) > 3000) {
            first = std::min(first, i);
            last = i;
        }
    QVERIFY2(first < last, "no sound reached the sink");
    const double seconds = double(last - first) / 48000;
    int crossings = 0, peak = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        peak = std::max(peak, std::abs(int(pcm[i])));
    }
    const double hz = crossings / 2.0 / seconds;
    qInfo("sound %.3f s, %.1f Hz, peak %d, glitches %lld", seconds, hz, peak, (long long)out->glitches());
    QVERIFY(std::abs(seconds - 1.5) < 0.05);
    QVERIFY(std::abs(hz - 1000) < 5);
    QVERIFY(std::abs(peak - 16384) < 800); // amplitude 0.5
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
