#include "media/movie.h"
#include "mediafixture.h"

#include <QFile>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <sys/stat.h>

using Movie = media::FileMovie;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMovie : public QObject {
    Q_OBJECT

private slots:
    void refuses_data();
    void refuses();
    void realLength_data();
    void realLength();

private:
    QTemporaryDir dir_;
};

void TestMovie::refuses_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("no such file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("empty") << "empty";
    QTest::newRow("text named mp3") << "text";
    QTest::newRow("video without sound") << "silentvideo";
    QTest::newRow("truncated header") << "truncated";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("fifo") << "fifo";
    // Damaged headers whose numbers no real sound has: building a resampler
    // for them would hold the window for seconds and take gigabytes.
    QTest::newRow("wav claiming 1 Hz") << "rate1";
    QTest::newRow("wav claiming 688 MHz") << "rate688M";
    QTest::newRow("wav claiming 0 channels") << "channels0";
    QTest::newRow("wav claiming 40 channels") << "channels40";
    QTest::newRow("alac with a flipped rate bit") << "alacflip";
}

void TestMovie::refuses() {
    QFETCH(QString, what);
    QString path = dir_.filePath(what);
    if (what == "folder") {
        QVERIFY(QDir(dir_.path()).mkpath(what));
    } else if (what == "empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (what == "text") {
        path += ".mp3";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("This is not a sound at all, just words in a file.\n").repeated(200));
    } else if (what == "silentvideo") {
        path += ".mov";
        QCOMPARE(mediatest::runFfmpeg(
                     {"-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=1", "-c:v", "mjpeg", path}),
                 QString());
    } else if (what == "truncated") {
        path += ".m4a";
        const QString whole = mediatest::makeSound(dir_, "whole.m4a", {"-c:a", "aac"}, 44100, 2.0);
        QVERIFY(!whole.isEmpty());
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.read(40)); // cut inside the header, before any sound
    } else if (what == "dangling") {
        QVERIFY(QFile::link(dir_.filePath("nowhere.wav"), path));
    } else if (what == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what.startsWith("rate") || what.startsWith("channels")) {
        path += ".wav";
        QVERIFY(!mediatest::makeSound(dir_, what + ".wav", {"-c:a", "pcm_s16le"}, 44100, 1.0).isEmpty());
        const qint64 fmt = contents(path).indexOf("fmt ");
        QVERIFY(fmt > 0);
        // After "fmt " and its size: format and channels (16 bits each), rate,
        // byte rate.
        const quint32 rate = what == "rate1" ? 1 : what == "rate688M" ? 688000000 : 44100;
        const quint32 channels = what == "channels0" ? 0 : what == "channels40" ? 40 : 2;
        QVERIFY(mediatest::patchFile(path, fmt + 10, channels, 2, false));
        QVERIFY(mediatest::patchFile(path, fmt + 12, rate, 4, false));
        QVERIFY(mediatest::patchFile(path, fmt + 16, rate * 2 * qMax(channels, 1u), 4, false));
    } else if (what == "alacflip") {
        path += ".m4a";
        QVERIFY(!mediatest::makeSound(dir_, what + ".m4a", {"-c:a", "alac"}, 44100, 1.0).isEmpty());
        // The decoder's cookie: a 36-byte 'alac' box inside the sample entry,
        // whose last four bytes are the rate.
        const QByteArray data = contents(path);
        const qint64 cookie = data.indexOf(QByteArray::fromHex("00000024") + "alac");
        QVERIFY(cookie > 0);
        QCOMPARE(quint32(qFromBigEndian<quint32>(data.constData() + cookie + 32)), 44100u);
        QVERIFY(mediatest::patchFile(path, cookie + 32, 44100u | (1u << 29), 4, true)); // 536.9 MHz
    }
    QString err;
    QVERIFY(!Movie::open(path, &err));
    QVERIFY(!err.isEmpty());
}

void TestMovie::realLength_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<double>("made"); // seconds of sound made
    // "cut": the second half is lost; "frames": a flipped bit in the frame
    // count; "junk": bytes that are no sound (a few of them like a frame
    // header) in the middle; "pieces": made at 44.1 kHz stereo, then as
    // long again at 22.05 kHz mono and at 48 kHz stereo put after it
    // (what cat makes of three files); "index": a chunk a third in is sent
    // past the end of the file by its entry in the movie's index
    QTest::addColumn<QString>("damage");
    QTest::addColumn<double>("within"); // seconds the length may differ from what decodes

    const QStringList mp3{"-c:a", "libmp3lame", "-b:a", "192k"};
    const QStringList vbr{"-c:a", "libmp3lame", "-q:a", "4"};
    const QStringList adts{"-c:a", "aac", "-b:a", "192k", "-f", "adts"};
    const QStringList mp2{"-c:a", "mp2", "-b:a", "256k"};
    // A whole MP3 counts the encoder's padding at its end, up to a frame
    // and a half.
    QTest::newRow("mp3 whole") << "whole.mp3" << mp3 << 20.0 << "" << 0.05;
    QTest::newRow("mp3 cut in half") << "cut.mp3" << mp3 << 20.0 << "cut" << 0.001;
    QTest::newRow("vbr mp3 cut in half") << "cutvbr.mp3" << vbr << 20.0 << "cut" << 0.001;
    QTest::newRow("1 s mp3 claiming 121 hours") << "flip.mp3" << mp3 << 1.0 << "frames" << 0.001;
    QTest::newRow("20 s mp3 claiming 121 hours") << "flip20.mp3" << mp3 << 20.0 << "frames" << 0.001;
    QTest::newRow("20 s vbr mp3 claiming 121 hours") << "flipvbr.mp3" << vbr << 20.0 << "frames" << 0.001;
    // The frames after the junk play. Those around it do not decode: in an
    // MP3 the next frames miss their bit reservoir too; FFmpeg's ADTS reader
    // would take the junk's false headers at their word and swallow the
    // frames they claim to span, as many as the encoder's bytes make it.
    QTest::newRow("mp3 with junk") << "junk.mp3" << mp3 << 20.0 << "junk" << 0.1;
    QTest::newRow("mp2 cut in half") << "cut.mp2" << mp2 << 20.0 << "cut" << 0.001;
    QTest::newRow("adts whole") << "whole.aac" << adts << 20.0 << "" << 0.001;
    QTest::newRow("adts cut in half") << "cut.aac" << adts << 20.0 << "cut" << 0.001;
    QTest::newRow("adts with junk") << "junk.aac" << adts << 20.0 << "junk" << 0.05;
    QTest::newRow("m4a cut after its front index")
        << "cut.m4a" << QStringList{"-c:a", "aac", "-movflags", "+faststart"} << 20.0 << "cut" << 0.001;
    QTest::newRow("wav cut in half") << "cut.wav" << QStringList{"-c:a", "pcm_s16le"} << 20.0 << "cut"
                                     << 0.001;
    QTest::newRow("mp3 pieces at three rates") << "pieces.mp3" << mp3 << 2.0 << "pieces" << 0.05;
    QTest::newRow("vbr mp3 pieces at three rates") << "piecesvbr.mp3" << vbr << 2.0 << "pieces" << 0.05;
    QTest::newRow("adts pieces at three rates") << "pieces.aac" << adts << 2.0 << "pieces" << 0.05;
    QTest::newRow("long adts pieces at three rates") << "longpieces.aac" << adts << 8.0 << "pieces" << 0.05;
    QTest::newRow("mov whose index loses a chunk")
        << "index.mov"
        << QStringList{"-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=3", "-c:v", "mjpeg", "-c:a", "aac"}
        << 3.0 << "index" << 0.001;
    QTest::newRow("mp2 pieces at three rates")
        << "pieces.mp2" << QStringList{"-c:a", "mp2", "-b:a", "128k"} << 2.0 << "pieces" << 0.05;
}

// The bar spans the longer of A and B, so a length the file only claims
// (a cut download, a damaged header) would put the whole scale off.
void TestMovie::realLength() {
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(double, made);
    QFETCH(QString, damage);
    QFETCH(double, within);

    const QString path = mediatest::makeSound(dir_, name, encode, 44100, made, mediatest::Tone::Sine);
    QVERIFY(!path.isEmpty());
    QByteArray data = contents(path);
    if (damage == "cut") {
        QFile f(path);
        QVERIFY(f.resize(data.size() / 2));
    } else if (damage == "frames") {
        // The frame count follows the tag and its flags; this bit adds 2^24 frames.
        qint64 tag = data.indexOf("Info");
        if (tag < 0)
            tag = data.indexOf("Xing");
        QVERIFY(tag > 0);
        QVERIFY(mediatest::patchFile(path, tag + 8, 0x01, 1, true));
    } else if (damage == "junk") {
        QByteArray junk;
        for (int i = 0; i < 400; ++i)
            junk += char((i * 37) ^ (i >> 2));
        junk.replace(100, 4, QByteArray::fromHex("fff15080")); // ADTS-like
        junk.replace(250, 4, QByteArray::fromHex("fffb9064")); // MPEG-audio-like
        data.insert(data.size() / 2, junk);
        QVERIFY(mediatest::writeFile(path, data));
    } else if (damage == "pieces") {
        for (const auto& [rate, channels] : {std::pair{22050, 1}, std::pair{48000, 2}}) {
            const QString piece = mediatest::makeSound(dir_, QStringLiteral("%1 %2").arg(rate).arg(name),
                                                       QStringList{"-ac", QString::number(channels)} + encode,
                                                       rate, made, mediatest::Tone::Sine);
            QVERIFY(!piece.isEmpty());
            data += contents(piece);
        }
        QVERIFY(mediatest::writeFile(path, data));
        made *= 3;
    } else if (damage == "index") {
        const qsizetype stco = data.indexOf("stco", data.indexOf("soun"));
        QVERIFY(stco > 0);
        const quint32 chunks = qFromBigEndian<quint32>(data.constData() + stco + 8);
        QVERIFY(chunks > 10);
        QVERIFY(mediatest::patchFile(path, stco + 12 + 4 * (chunks / 3), 0x7ffffff0, 4, true));
    }
    QString err;
    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));
    const double opened = movie->duration();
    const double decoded = double(mediatest::decodeAll(*movie).size() / 2) / 48000;
    qInfo("duration %.4f decoded %.4f", opened, decoded);
    // What a player hears of it: half for a cut, up to the lost chunk for a
    // damaged index, the whole otherwise.
    const double part = damage == "cut" ? 0.5 : damage == "index" ? 1.0 / 3 : 1.0;
    QVERIFY(decoded > (part - 0.1) * made);
    QVERIFY(decoded < (part + 0.05) * made);
    QVERIFY(std::abs(opened - decoded) <= within);
    // Once a session has decoded to the end, the length is what it found.
    QVERIFY(std::abs(movie->duration() - decoded) <= 0.002);
}

QTEST_GUILESS_MAIN(TestMovie)
#include "tst_movie.moc"
