// Files that change on disk after they were opened: a movie must notice,
// must never decode the new bytes with the old parameters, and opening the
// file again must describe it as it now is.
#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "mediafixture.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>

using media::Decoder;
using Movie = media::FileMovie;
using mediatest::Tone;

namespace {

double peakOf(const std::vector<float>& v) {
    double p = 0;
    for (float x : v)
        p = std::max(p, double(std::abs(x)));
    return p;
}

} // namespace

class TestChanged : public QObject {
    Q_OBJECT

private slots:
    void replaced_data();
    void replaced();
    void overwrittenWhilePlaying();

private:
    QTemporaryDir dir_;
};

void TestChanged::replaced_data() {
    QTest::addColumn<QStringList>("encode"); // empty: the file is deleted
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("tone");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("maxRms"); // of the new sound against its reference

    const int sine = int(Tone::Sine), mono = int(Tone::MonoChirp);
    const QStringList s16{"-c:a", "pcm_s16le"};
    QTest::newRow("32-bit float") << QStringList{"-c:a", "pcm_f32le"} << 44100 << sine << 2.0 << 1e-4;
    QTest::newRow("24-bit") << QStringList{"-c:a", "pcm_s24le"} << 44100 << sine << 2.0 << 1e-4;
    QTest::newRow("8 kHz") << s16 << 8000 << sine << 2.0 << 1e-4;
    QTest::newRow("mono") << s16 << 44100 << mono << 2.0 << 1e-4;
    QTest::newRow("longer") << s16 << 44100 << sine << 5.0 << 1e-4;
    QTest::newRow("mp3 under the wav name")
        << QStringList{"-f", "mp3", "-c:a", "libmp3lame", "-b:a", "192k"} << 44100 << sine << 2.0 << 2e-2;
    QTest::newRow("deleted") << QStringList{} << 0 << sine << 0.0 << 0.0;
}

void TestChanged::replaced() {
    QFETCH(QStringList, encode);
    QFETCH(int, rate);
    QFETCH(int, tone);
    QFETCH(double, seconds);
    QFETCH(double, maxRms);

    // The sound as it was dropped: 16-bit, 44.1 kHz, stereo, 2 s.
    const QString name = QStringLiteral("%1.wav").arg(QTest::currentDataTag());
    QString err;
    const QString path =
        mediatest::makeSound(dir_, name, {"-c:a", "pcm_s16le"}, 44100, 2.0, Tone::Sine, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    auto before = Movie::open(path, &err);
    QVERIFY2(before, qPrintable(err));
    QVERIFY(!before->changedOnDisk());
    QVERIFY(!mediatest::decodeAll(*before).empty());

    // Rewritten in place, as an export under the same name does, or deleted.
    if (encode.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        QCOMPARE(mediatest::makeSound(dir_, name, encode, rate, seconds, Tone(tone), &err), path);

    QVERIFY(before->changedOnDisk());
    // The old parameters describe another file: nothing may come of them.
    QVERIFY(!Decoder::open(before->impl(), 0, Decoder::kRate, nullptr));

    auto after = Movie::open(path, &err);
    if (encode.isEmpty()) {
        QVERIFY(!after);
        return;
    }
    QVERIFY2(after, qPrintable(err));
    QVERIFY(!after->changedOnDisk());
    QCOMPARE(after->sampleRate(), rate);
    QCOMPARE(after->channels(), Tone(tone) == Tone::MonoChirp ? 1 : 2);
    const auto got = mediatest::decodeAll(*after);
    const double decoded = double(got.size() / 2) / Decoder::kRate;
    const auto fit = mediatest::compare(got, Tone(tone), 1200);
    qInfo("duration %.4f decoded %.4f rms %.2e peak %.2e", after->duration(), decoded, fit.rms, fit.peak);
    QVERIFY(fit.rms <= maxRms);
    QVERIFY(std::abs(decoded - seconds) < 0.06);
    QVERIFY(std::abs(after->duration() - seconds) < 0.06);
}

void TestChanged::overwrittenWhilePlaying() {
    QString err;
    const QString path =
        mediatest::makeSound(dir_, "playing.wav", {"-c:a", "pcm_s16le"}, 44100, 2.0, Tone::Sine, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));
    auto d = Decoder::open(movie->impl(), 0, Decoder::kRate, &err);
    QVERIFY2(d, qPrintable(err));

    const int block = 480; // 10 ms, as an output asks
    std::vector<float> heard(size_t(block) * 2 * 400);
    int frames = 0;
    for (; frames < Decoder::kRate / 4; frames += block)
        QCOMPARE(d->read(heard.data() + size_t(frames) * 2, block), block);

    // Re-exported as float in place while a quarter of a second has played.
    QCOMPARE(mediatest::makeSound(dir_, "playing.wav", {"-c:a", "pcm_f32le"}, 44100, 2.0, Tone::Sine, &err),
             path);
    int n = 0;
    while ((n = d->read(heard.data() + size_t(frames) * 2, block)) > 0) {
        frames += n;
        if (n < block || frames + block > int(heard.size() / 2))
            break;
    }
    heard.resize(size_t(frames) * 2);

    QVERIFY(d->fileChanged());
    // The sound ends soon instead of running on for its 2 s, and what came
    // out is the tone it was, never the float data read as 16-bit.
    QVERIFY2(frames < Decoder::kRate / 2, qPrintable(QString::number(frames)));
    QVERIFY2(peakOf(heard) <= 0.501, qPrintable(QString::number(peakOf(heard))));
    QVERIFY(mediatest::compare(heard, Tone::Sine, 1200).rms < 1e-3);
}

QTEST_GUILESS_MAIN(TestChanged)
#include "tst_changed.moc"
