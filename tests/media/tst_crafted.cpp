// Files are untrusted input. One made to send the reader elsewhere (to a
// pipe, a device, another file or a network address) must be refused at
// once, and an open or a session must end when it is called off or runs
// out of time, so that no file can hold a thread of the program.
#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "mediafixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using media::Decoder;
using Movie = media::FileMovie;

namespace {

QByteArray playlist(const QByteArray& segment) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" +
           segment + "\n#EXT-X-ENDLIST\n";
}

} // namespace

class TestCrafted : public QObject {
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void calledOff();
    void opensOnManyThreads();
    void ffmpegSaysNothing();

private:
    QTemporaryDir dir_;
};

void TestCrafted::refused_data() {
    QTest::addColumn<QString>("name");      // the file dropped
    QTest::addColumn<QByteArray>("text");   // what it holds
    QTest::addColumn<QString>("neighbour"); // what it names, made beside it
    QTest::addColumn<QString>("kind");      // of the neighbour: fifo, zero (a link to /dev/zero), wav

    // Each of these made the reader open what the file names: a FIFO held the
    // opening thread for good, /dev/zero never ends, an address is another
    // machine; three parts would play as one file with a length of 0.
    QTest::newRow("concat script naming a fifo")
        << "concat.wav" << QByteArray("ffconcat version 1.0\nfile fifo\n") << "fifo" << "fifo";
    QTest::newRow("concat script naming /dev/zero")
        << "zeros.mp3" << QByteArray("ffconcat version 1.0\nfile zero.wav\n") << "zero.wav" << "zero";
    QTest::newRow("concat script of three sounds")
        << "three.wav" << QByteArray("ffconcat version 1.0\nfile part.wav\nfile part.wav\nfile part.wav\n")
        << "part.wav" << "wav";
    QTest::newRow("playlist naming a network address")
        << "remote.m3u8" << playlist("http://192.0.2.1/segment.ts") << "" << "";
    QTest::newRow("playlist naming /dev/zero") << "zeros.m3u8" << playlist("zero.ts") << "zero.ts" << "zero";
    QTest::newRow("playlist of a sound") << "local.m3u8" << playlist("part.mp3") << "part.mp3" << "wav";
    QTest::newRow("session description naming a network address")
        << "stream.mp3"
        << QByteArray(
               "v=0\no=- 0 0 IN IP4 192.0.2.1\ns=x\nc=IN IP4 192.0.2.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n")
        << "" << "";
    QTest::newRow("link to /dev/zero") << "zero.wav" << QByteArray() << "" << "zero";
}

void TestCrafted::refused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, neighbour);
    QFETCH(QString, kind);
    // A folder per row: names repeat between rows.
    const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace('/', '_'));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + '/' + name;
    const QString other = neighbour.isEmpty() ? path : folder + '/' + neighbour;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", other));
    } else if (kind == "wav") {
        QTemporaryDir parts;
        const QString made = mediatest::makeSound(
            parts, neighbour,
            neighbour.endsWith(".mp3") ? QStringList{"-c:a", "libmp3lame"} : QStringList{"-c:a", "pcm_s16le"},
            44100, 1.0);
        QVERIFY(!made.isEmpty());
        QVERIFY(QFile::copy(made, other));
        // What the file names is good sound; the file itself is not.
        QVERIFY2(Movie::open(other), qPrintable(other));
    }
    if (!text.isEmpty())
        QVERIFY(mediatest::writeFile(path, text));
    QString err;
    QVERIFY(!Movie::open(path, &err));
    qInfo("refused: %s", qPrintable(err));
    QVERIFY(!err.isEmpty());
}

// Quitting must not wait for an open or a session: a stop request ends each
// at its next read, and a deadline that has passed ends it too.
void TestCrafted::calledOff() {
    const QString path = mediatest::makeSound(dir_, "called off.wav", {"-c:a", "pcm_s16le"}, 44100, 3.0);
    QVERIFY(!path.isEmpty());

    std::stop_source stopped;
    stopped.request_stop();
    QString err;
    QVERIFY(!Movie::open(path, &err, stopped.get_token()));
    QCOMPARE(err, QStringLiteral("called off"));

    auto movie = Movie::open(path, &err);
    QVERIFY2(movie, qPrintable(err));

    std::stop_source stop;
    auto session =
        Decoder::open(movie->impl(), 0, Decoder::kRate, &err, media::ff::Interrupt{stop.get_token()});
    QVERIFY2(session, qPrintable(err));
    std::vector<float> block(4800 * 2);
    QCOMPARE(session->read(block.data(), 4800), 4800);
    stop.request_stop();
    // What it had decoded already may still come out, but nothing more.
    QVERIFY(session->read(block.data(), 4800) < 4800);
    QCOMPARE(session->read(block.data(), 4800), 0);
    QCOMPARE(session->error(), QStringLiteral("called off"));

    const auto past = media::ff::Interrupt::Clock::now() - std::chrono::milliseconds(1);
    QVERIFY(!Decoder::open(movie->impl(), 0, Decoder::kRate, &err, media::ff::Interrupt{{}, past}));
    QVERIFY2(err.contains("took too long"), qPrintable(err));
}

// Opening may happen on any thread, on several at once: each open must
// come out as it does alone.
void TestCrafted::opensOnManyThreads() {
    const QStringList paths{
        mediatest::makeSound(dir_, "threads.wav", {"-c:a", "pcm_s16le"}, 44100, 2.0),
        mediatest::makeSound(dir_, "threads.mp3", {"-c:a", "libmp3lame"}, 44100, 2.0),
        mediatest::makeSound(dir_, "threads.m4a", {"-c:a", "aac"}, 44100, 2.0),
    };
    std::vector<double> alone;
    for (const QString& p : paths) {
        QVERIFY(!p.isEmpty());
        auto movie = Movie::open(p);
        QVERIFY(movie);
        alone.push_back(movie->duration());
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> seen(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (const QString& p : paths) {
                    auto movie = Movie::open(p);
                    seen[size_t(t)].push_back(movie ? movie->duration() : -1);
                }
            });
    }
    for (const auto& s : seen)
        QCOMPARE(s, alone);
}

// The program keeps no log: what FFmpeg has to say about a damaged or a
// foreign file (a frame without a header, a bad start code) never reaches
// standard error, neither while a file is opened nor while it is decoded.
void TestCrafted::ffmpegSaysNothing() {
    QStringList paths;
    QRandomGenerator noise(7);
    // Good sound whose frames are overwritten here and there after the first
    // few, so that the file still opens and its decoding meets the damage.
    for (const auto& [name, codec] :
         {std::pair{"damaged.mp3", "libmp3lame"}, std::pair{"damaged.m4a", "aac"}}) {
        const QString made = mediatest::makeSound(dir_, name, {"-c:a", codec}, 44100, 3.0);
        QVERIFY(!made.isEmpty());
        QFile f(made);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        for (qsizetype at = 4000; at + 40 < bytes.size() - 4000; at += 400)
            for (int i = 0; i < 40; ++i)
                bytes[at + i] = char(noise.bounded(256));
        QVERIFY(mediatest::writeFile(made, bytes));
        paths << made;
    }
    QByteArray junk(200000, '\0');
    for (char& c : junk)
        c = char(noise.bounded(256));
    const QString junkPath = dir_.filePath("junk.mp3");
    QVERIFY(mediatest::writeFile(junkPath, junk));
    paths << junkPath;

    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(2);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(captured.handle(), 2) >= 0);
    int decoded = 0;
    for (const QString& p : paths)
        if (auto movie = Movie::open(p)) {
            decoded += !mediatest::decodeAll(*movie).empty();
        }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);

    // The damaged files open, so their decoding met the damage.
    QCOMPARE(decoded, 2);
    captured.seek(0);
    const QByteArray said = captured.readAll();
    QVERIFY2(said.isEmpty(), said.left(2000).constData());
}

QTEST_GUILESS_MAIN(TestCrafted)
#include "tst_crafted.moc"
