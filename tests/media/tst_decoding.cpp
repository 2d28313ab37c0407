#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/probe.h"
#include "mediafixture.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>

using media::Decoder;
using media::Probe;
using Movie = media::FileMovie;

using mediatest::compare;
using mediatest::decodeAll;
using mediatest::Fit;
using mediatest::Tone;

class TestDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodesLikeTheReference_data();
    void decodesLikeTheReference();
    void downmixStaysInScale_data();
    void downmixStaysInScale();
    void readsLittleAheadOfItsStart_data();
    void readsLittleAheadOfItsStart();
    void floatsThatAreNoSoundAreTamed_data();
    void floatsThatAreNoSoundAreTamed();

private:
    QTemporaryDir dir_;
};

// The values of a row must follow the order of the columns: name, encode, rate, tone, maxOffset,
// maxLengthError, maxDurationError, maxRms, maxPeak.
void TestDecoding::decodesLikeTheReference_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("tone");
    QTest::addColumn<int>("maxOffset");         // frames at 48 kHz; 0 where the file states its encoder delay
    QTest::addColumn<double>("maxLengthError"); // seconds, decoded length against the 3 s made
    QTest::addColumn<double>("maxDurationError"); // seconds, duration() against the decoded length
    // Error limits against the ideal tone. For the lossy codecs they are what
    // the codec itself costs (the ffmpeg tool decodes the same); a swapped
    // channel or a wrong rate is off by about 0.5.
    QTest::addColumn<double>("maxRms");
    QTest::addColumn<double>("maxPeak");

    const int chirp = int(Tone::Chirp), mono = int(Tone::MonoChirp);
    // A second input with a picture, so the sound has to be found beside a video stream. Its 3 s
    // match the length of the sound.
    const QStringList video{"-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=3", "-c:v", "mjpeg"};
    // Decoded sound is counted at 48 kHz, so the 44.1 kHz rows also go through a rate conversion.
    // Their limits are wider than those of the 48 kHz rows with the same sample format.
    QTest::newRow("wav 44.1k s16") << "a.wav" << QStringList{"-c:a", "pcm_s16le"} << 44100 << chirp << 0
                                   << 0.0 << 0.0 << 1e-3 << 1e-2;
    // The limits follow the sample size: a 16-bit step is about 3e-5 of full scale and fits under
    // 1e-4, a 24-bit step is about 1.2e-7 and fits under 1e-6.
    QTest::newRow("wav 48k s24") << "b.wav" << QStringList{"-c:a", "pcm_s24le"} << 48000 << chirp << 0 << 0.0
                                 << 0.0 << 1e-6 << 1e-5;
    QTest::newRow("wav 48k mono") << "c.wav" << QStringList{"-c:a", "pcm_s16le"} << 48000 << mono << 0 << 0.0
                                  << 0.0 << 1e-4 << 1e-4;
    QTest::newRow("bwf") << "d.bwf" << QStringList{"-f", "wav", "-write_bext", "1", "-c:a", "pcm_s16le"}
                         << 48000 << chirp << 0 << 0.0 << 0.0 << 1e-4 << 1e-4;
    QTest::newRow("aiff") << "e.aiff" << QStringList{"-c:a", "pcm_s16be"} << 44100 << chirp << 0 << 0.0 << 0.0
                          << 1e-3 << 1e-2;
    QTest::newRow("aifc") << "f.aifc" << QStringList{"-f", "aiff", "-c:a", "pcm_f32be"} << 48000 << chirp << 0
                          << 0.0 << 0.0 << 1e-6 << 1e-5;
    // The decoded length must be exact, but duration() may still count the encoder's padding of up
    // to a frame and a half: 1.5 * 1152 / 44100 is 0.039 s, just under 0.04.
    QTest::newRow("mp3") << "g.mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "192k"} << 44100 << chirp
                         << 0 << 0.0 << 0.04 << 2e-2 << 3e-2;
    QTest::newRow("mp2") << "h.mp2" << QStringList{"-c:a", "mp2", "-b:a", "256k"} << 48000 << chirp << 600
                         << 0.05 << 0.05 << 1e-2 << 5e-2;
    // The AAC encoder's 1024 priming samples at 44.1 kHz become about 1115 frames at 48 kHz, which
    // the limit of 1200 leaves room for.
    QTest::newRow("adts") << "i.aac" << QStringList{"-c:a", "aac", "-b:a", "192k", "-f", "adts"} << 44100
                          << chirp << 1200 << 0.05 << 0.05 << 5e-2 << 0.45;
    QTest::newRow("m4a") << "j.m4a" << QStringList{"-c:a", "aac", "-b:a", "192k"} << 44100 << chirp << 0
                         << 0.0 << 0.0 << 5e-2 << 0.45;
    QTest::newRow("mov") << "k.mov" << video + QStringList{"-c:a", "pcm_s16le"} << 48000 << chirp << 0 << 0.0
                         << 0.0 << 1e-4 << 1e-4;
    // Has a picture input of its own because MPEG-1 video allows a fixed set of frame rates, with
    // 25 among them but not the 10 used above.
    QTest::newRow("mpeg program stream")
        << "m.mpg" << QStringList{"-f",   "lavfi",      "-i",   "color=c=blue:s=32x32:r=25:d=3",
                                  "-c:v", "mpeg1video", "-c:a", "mp2",
                                  "-b:a", "256k",       "-f",   "mpeg"}
        << 48000 << chirp << 600 << 0.05 << 0.05 << 1e-2 << 5e-2;
    QTest::newRow("mov aac") << "l.mov" << video + QStringList{"-c:a", "aac"} << 48000 << chirp << 0 << 0.0
                             << 0.0 << 5e-2 << 0.45;
}

void TestDecoding::decodesLikeTheReference() {
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(int, rate);
    QFETCH(int, tone);
    QFETCH(int, maxOffset);
    QFETCH(double, maxLengthError);
    QFETCH(double, maxDurationError);
    QFETCH(double, maxRms);
    QFETCH(double, maxPeak);
    const double seconds = 3.0;

    QString err;
    const QString path = mediatest::makeSound(dir_, name, encode, rate, seconds, Tone(tone), &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));
    QCOMPARE(movie->sampleRate(), rate);
    QCOMPARE(movie->channels(), Tone(tone) == Tone::MonoChirp ? 1 : 2);

    const auto got = decodeAll(*movie);
    // The samples are interleaved stereo even for a mono file: 288000 floats are 144000 frames, or
    // 3 s.
    const double decoded = double(got.size() / 2) / 48000.0;
    // The range given here is 200 frames wider than the row allows, so a slightly late sound can
    // show up as a wrong offset instead of just a large error.
    const Fit fit = compare(got, Tone(tone), maxOffset + 200);
    qInfo("%s: duration %.6f decoded %.6f offset %d rms %.2e peak %.2e", qPrintable(name), movie->duration(),
          decoded, fit.offset, fit.rms, fit.peak);
    QVERIFY(std::abs(fit.offset) <= maxOffset);
    QVERIFY(fit.rms <= maxRms);
    QVERIFY(fit.peak <= maxPeak);
    // Lengths to the sample (at 48 kHz) where the file knows its delay.
    QVERIFY(std::abs(decoded - seconds) <= maxLengthError + 1.0 / 48000);
    // One frame of tolerance absorbs rounding, even in rows whose limit is 0.
    QVERIFY(std::abs(movie->duration() - decoded) <= maxDurationError + 1.0 / 48000);
}

void TestDecoding::downmixStaysInScale_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("layout"); // empty: one the file does not state
    QTest::newRow("stereo") << 2 << "stereo";
    QTest::newRow("5.1") << 6 << "5.1";
    QTest::newRow("7.1") << 8 << "7.1";
    QTest::newRow("7.1 in a plain wav") << 8 << "";
    QTest::newRow("12 without places") << 12 << "";
}

// The same tone in every channel must come out at the tone's own level,
// whatever the number of channels: a downmix that adds them up clips.
void TestDecoding::downmixStaysInScale() {
    QFETCH(int, channels);
    QFETCH(QString, layout);
    QStringList expr;
    // One expression per channel, joined by '|' below, which is how aevalsrc separates channels.
    for (int c = 0; c < channels; ++c)
        expr << QStringLiteral("0.5*sin(2*PI*1000*t)");
    QString source = QStringLiteral("aevalsrc=%1:s=48000:d=1").arg(expr.join('|'));
    if (!layout.isEmpty())
        source += ":c=" + layout;
    const QString path = dir_.filePath(QStringLiteral("%1 %2.wav").arg(channels).arg(layout));
    // runFfmpeg gives back an error text, empty on success. Float samples keep 16-bit rounding out
    // of the measured error.
    QCOMPARE(mediatest::runFfmpeg({"-f", "lavfi", "-i", source, "-c:a", "pcm_f32le", path}), QString());
    if (layout.isEmpty()) {
        // A mask of 0 in the extensible header: the file names no places
        // for its channels.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 fmt = f.readAll().indexOf("fmt ");
        QVERIFY(fmt > 0);
        // The chunk's id and size take 8 bytes and the channel mask lies 20 bytes into its body,
        // hence 28.
        QVERIFY(mediatest::patchFile(path, fmt + 28, 0, 4, false));
    }
    QString err;
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));
    QCOMPARE(movie->channels(), channels);
    const auto got = decodeAll(*movie);
    QVERIFY(!got.empty());
    // Compares by magnitude, so a negative extreme counts too; the outer abs then turns -0.5 into
    // 0.5. The check for an empty result must come first, as max_element would return end().
    const double peak = std::abs(*std::max_element(
        got.begin(), got.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    const Fit fit = compare(got, Tone::Sine, 100);
    qInfo("peak %.4f rms error %.2e", peak, fit.rms);
    // Allows 0.1 % over the tone's 0.5. Silence would pass this check as well, which is why the
    // error against the tone is checked next.
    QVERIFY(peak <= 0.5 * 1.001);
    QVERIFY(fit.rms < 1e-3); // the tone itself, at its level, in both channels
}

void TestDecoding::floatsThatAreNoSoundAreTamed_data() {
    QTest::addColumn<int>("wild");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    const std::pair<mediatest::Wild, const char*> kinds[] = {{mediatest::Wild::NotANumber, "NaN"},
                                                             {mediatest::Wild::Huge, "3e38"},
                                                             {mediatest::Wild::Infinite, "-inf"},
                                                             {mediatest::Wild::Enormous, "1e30 file"}};
    for (const auto& [wild, name] : kinds)
        for (const int rate : {48000, 44100})
            for (const int bits : {32, 64})
                QTest::addRow("%s, %d Hz, %d-bit", name, rate, bits) << int(wild) << rate << bits;
}

// What is not a number becomes silence and overs are clipped before the
// resampler, so the sound around them is what the tamed file would give,
// bit for bit; and nothing leaves the decoder beyond full scale.
void TestDecoding::floatsThatAreNoSoundAreTamed() {
    QFETCH(int, wild);
    QFETCH(int, rate);
    QFETCH(int, bits);
    const auto samples = mediatest::wildSound(mediatest::Wild(wild), rate, 1.0);
    const auto tame = mediatest::tamed(samples);
    const QString wildPath = dir_.filePath(QStringLiteral("wild%1_%2_%3.wav").arg(wild).arg(rate).arg(bits));
    const QString tamePath = dir_.filePath(QStringLiteral("tame%1_%2_%3.wav").arg(wild).arg(rate).arg(bits));
    QVERIFY(mediatest::writeFloatWav(wildPath, rate, 2, bits, samples));
    QVERIFY(mediatest::writeFloatWav(tamePath, rate, 2, bits, tame));
    QString err;
    auto wildMovie = Movie::open(wildPath, &err);
    QVERIFY2(wildMovie, qPrintable(err));
    auto tameMovie = Movie::open(tamePath, &err);
    QVERIFY2(tameMovie, qPrintable(err));
    const auto got = decodeAll(*wildMovie);
    const auto expected = decodeAll(*tameMovie);
    QVERIFY(!got.empty());
    QCOMPARE(got.size(), expected.size());
    const auto outside =
        std::count_if(got.begin(), got.end(), [](float v) { return !(std::abs(v) <= 1.0f); });
    QCOMPARE(outside, 0);
    const auto differing = std::mismatch(got.begin(), got.end(), expected.begin(),
                                         [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
    QVERIFY2(differing.first == got.end(),
             qPrintable(QStringLiteral("first difference at sample %1").arg(differing.first - got.begin())));
    if (rate == Decoder::kRate) {
        // At the output's rate the tamed sound itself comes out, every bit.
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != float(tame[i]))
                QFAIL(qPrintable(QStringLiteral("sample %1: %2 for %3").arg(i).arg(got[i]).arg(tame[i])));
    }
}

void TestDecoding::readsLittleAheadOfItsStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<double>("start"); // seconds
    const QStringList s16{"-c:a", "pcm_s16le"}, s24{"-c:a", "pcm_s24le"};
    QTest::newRow("wav, from the start") << "long.wav" << s16 << 0.0;
    // Uses the file of the row before it, or makes it if this row runs alone.
    QTest::newRow("wav, from the middle") << "long.wav" << s16 << 10.0;
    QTest::newRow("wav 24-bit, from the middle") << "long24.wav" << s24 << 10.0;
}

void TestDecoding::readsLittleAheadOfItsStart() {
    // A session that starts playing must not read megabytes ahead first: in
    // a long file that costs a noticeable part of a second before the first
    // sample.
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(double, start);
    QString err;
    QString path = dir_.filePath(name);
    if (!QFile::exists(path))
        path = mediatest::makeSound(dir_, name, encode, 48000, 30.0, Tone::MonoChirp, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));
    // The look at a file runs the same session as playing does, and tells
    // where it has read.
    auto look = Probe::open(movie->impl(), int64_t(start * 48000), &err, {});
    QVERIFY2(look, qPrintable(err));
    QVERIFY(look->decodesSound());
    QVERIFY(look->firstPacketPos() >= 0);
    const int64_t ahead = look->readPosition() - look->firstPacketPos();
    qInfo("read %lld bytes past the first packet", static_cast<long long>(ahead));
    QVERIFY(ahead <= 64 * 1024);
}

QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
