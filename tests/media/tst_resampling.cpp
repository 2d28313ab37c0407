// A decoding session that starts anywhere in a file at another rate than the
// output's must give the very frames that a session from the beginning gives
// there: a start from memory hands over to a session started half a second
// in, and a difference at that seam is heard as a tick.
#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "mediafixture.h"

#include <QTest>
#include <cmath>

using media::Decoder;
using Movie = media::FileMovie;

namespace {

// What a session reads from startSample on, frames stereo frames at rate.
std::vector<float> decode(const Movie& movie, int64_t startSample, int rate, int frames) {
    std::vector<float> out(size_t(frames) * 2);
    QString err;
    auto d = Decoder::open(movie.impl(), startSample, rate, &err);
    if (!d)
        qWarning("from %lld: %s", static_cast<long long>(startSample), qPrintable(err));
    out.resize(d ? size_t(d->read(out.data(), frames)) * 2 : 0);
    return out;
}

} // namespace

class TestResampling : public QObject {
    Q_OBJECT

private slots:
    void sessionsAnywhereGiveTheFramesOfOneFromTheStart_data();
    void sessionsAnywhereGiveTheFramesOfOneFromTheStart();

private:
    std::shared_ptr<Movie> noise(int rate);
    QTemporaryDir dir_;
};

// White noise excites the whole band, so a resampler without its history
// shows at once. The channels differ, so a swap shows too.
std::shared_ptr<Movie> TestResampling::noise(int rate) {
    const QString path = dir_.filePath(QStringLiteral("noise%1.wav").arg(rate));
    if (!QFile::exists(path)) {
        const QString err = mediatest::runFfmpeg(
            {"-f", "lavfi", "-i",
             QStringLiteral("anoisesrc=color=white:amplitude=0.5:seed=7:r=%1:d=2.5").arg(rate), "-af",
             "pan=stereo|c0=c0|c1=-0.7*c0", "-c:a", "pcm_f32le", path});
        if (!err.isEmpty()) {
            qWarning("%s", qPrintable(err));
            return nullptr;
        }
    }
    QString err;
    auto movie = Movie::open(path, &err);
    if (!movie)
        qWarning("%s", qPrintable(err));
    return movie;
}

void TestResampling::sessionsAnywhereGiveTheFramesOfOneFromTheStart_data() {
    QTest::addColumn<int>("sourceRate");
    QTest::addColumn<int>("outputRate");
    const int pairs[][2] = {{44100, 48000}, {48000, 44100},  {96000, 48000}, {96000, 44100},
                            {88200, 48000}, {192000, 44100}, {22050, 48000}, {11025, 48000},
                            {8000, 48000},  {32000, 44100},  {44100, 96000}, {48000, 96000}};
    for (const auto& p : pairs)
        QTest::addRow("%d to %d", p[0], p[1]) << p[0] << p[1];
}

void TestResampling::sessionsAnywhereGiveTheFramesOfOneFromTheStart() {
    QFETCH(int, sourceRate);
    QFETCH(int, outputRate);
    auto movie = noise(sourceRate);
    QVERIFY(movie);
    const int frames = 4096;
    const auto whole = decode(*movie, 0, outputRate, outputRate * 2);
    QCOMPARE(whole.size(), size_t(outputRate) * 2 * 2);
    // Near the beginning (less history than the filter wants), where the
    // kept beginning hands over, one sample later, off any common grid, and
    // past a second, where a file is sought rather than read from its start.
    const int64_t half = sourceRate / 2;
    for (const int64_t start :
         {int64_t(3), half, half + 1, int64_t(sourceRate) * 3 / 10 + 7, int64_t(sourceRate) * 11 / 10 + 7}) {
        // The first output instant at or after the start.
        const int64_t frame = (start * outputRate + sourceRate - 1) / sourceRate;
        const auto got = decode(*movie, start, outputRate, frames);
        QCOMPARE(got.size(), size_t(frames) * 2);
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, double(std::abs(got[i] - whole[size_t(frame) * 2 + i])));
        // What is left is the float rounding of a filter computed in
        // blocks that fall differently (a unit in the last place at most).
        QVERIFY2(worst <= 2e-7, qPrintable(QStringLiteral("from sample %1: off by %2 (%3 dBFS)")
                                               .arg(start)
                                               .arg(worst)
                                               .arg(20 * std::log10(worst))));
    }
}

QTEST_MAIN(TestResampling)
#include "tst_resampling.moc"
