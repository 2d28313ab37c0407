#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/playout.h"
#include "media/voice.h"
#include "mediafixture.h"
#include "recordingoutput.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using media::Playout;
using Movie = media::FileMovie;
using mediatest::RecordingOutput;
using mediatest::SpiedPlayer;
using mediatest::Tone;

namespace {

constexpr int kFade = 240; // the player's fade, 5 ms

// What the layer decodes from the given source sample on: the reference
// for what the player should play.
std::vector<float> decodeFrom(const Movie& movie, int64_t sourceSample, int frames, int rate = 48000) {
    std::vector<float> out(size_t(frames) * 2);
    auto d = media::Decoder::open(movie.impl(), sourceSample, rate, nullptr);
    out.resize(d ? size_t(d->read(out.data(), frames)) * 2 : 0);
    return out;
}

// How much of the reference's level the first frames of heard carry, and
// whether any sample of them is louder than the reference.
double levelRatio(const std::vector<float>& heard, size_t hFrom, const std::vector<float>& ref, size_t rFrom,
                  size_t frames, bool* louder) {
    double h = 0, r = 0;
    for (size_t i = 0; i < frames * 2; ++i) {
        const double a = std::abs(heard[hFrom * 2 + i]), b = std::abs(ref[rFrom * 2 + i]);
        h += a;
        r += b;
        *louder |= a > b + 1e-6;
    }
    return r > 0 ? h / r : 0;
}

double maxDiff(const std::vector<float>& a, size_t aFrom, const std::vector<float>& b, size_t bFrom,
               size_t frames) {
    double m = 0;
    for (size_t i = 0; i < frames * 2; ++i)
        m = std::max(m, double(std::abs(a[aFrom * 2 + i] - b[bFrom * 2 + i])));
    return m;
}

// A movie this engine did not open: it claims a sound, but there is no file
// behind it for the engine to decode.
class ForeignMovie final : public media::Movie {
public:
    QString path() const override { return QStringLiteral("elsewhere.wav"); }
    QByteArray localPath() const override { return QByteArrayLiteral("elsewhere.wav"); }
    bool changedOnDisk() const override { return false; }
    double duration() const override { return 1.0; }
    int sampleRate() const override { return 48000; }
    int channels() const override { return 2; }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void events_data();
    void events();
    void positionsAreExact_data();
    void positionsAreExact();
    void playsFromThePosition_data();
    void playsFromThePosition();
    void startFromMemoryHandsOverSeamlessly_data();
    void startFromMemoryHandsOverSeamlessly();
    void playsAtTheOutputsRate_data();
    void playsAtTheOutputsRate();
    void fadesAtStopAndSwitchesCleanly();
    void quickRestartsAroundTheEnd();
    void anEndReportedEarlyDoesNotCutTheTail();

private:
    std::shared_ptr<Movie> make(const QString& name, const QStringList& encode, int rate, double seconds,
                                Tone tone);

    QTemporaryDir dir_;
    std::shared_ptr<Movie> chirp_; // 1 s, 48 kHz
    std::shared_ptr<Movie> sine_;  // 1 s, 48 kHz
};

std::shared_ptr<Movie> TestPlayer::make(const QString& name, const QStringList& encode, int rate,
                                        double seconds, Tone tone) {
    QString err;
    const QString path = mediatest::makeSound(dir_, name, encode, rate, seconds, tone, &err);
    if (path.isEmpty())
        qWarning("%s", qPrintable(err));
    auto movie = path.isEmpty() ? nullptr : Movie::open(path, &err);
    if (!movie)
        qWarning("%s", qPrintable(err));
    return movie;
}

void TestPlayer::initTestCase() {
    chirp_ = make("chirp.wav", {"-c:a", "pcm_s16le"}, 48000, 1.0, Tone::Chirp);
    sine_ = make("sine.wav", {"-c:a", "pcm_s16le"}, 48000, 1.0, Tone::Sine);
    QVERIFY(chirp_ && sine_);
}

void TestPlayer::events_data() {
    // Steps: m set the movie, n set none, f set a movie no engine opened,
    // p play(), s stop(), a play 0.1 s, e play past the end.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("played");
    QTest::addColumn<int>("stopped");
    QTest::addColumn<bool>("playing");

    QTest::newRow("nothing without a movie") << "psa" << 0 << 0 << false;
    QTest::newRow("stop when idle") << "msss" << 0 << 0 << false;
    QTest::newRow("a movie it cannot play is not played") << "fpa" << 0 << 0 << false;
    QTest::newRow("a movie it cannot play stops the one before") << "mpafp" << 1 << 1 << false;
    QTest::newRow("play, stop") << "mpas" << 1 << 1 << false;
    QTest::newRow("play twice is one start") << "mpapa" << 1 << 0 << true;
    QTest::newRow("end of the movie") << "mpe" << 1 << 1 << false;
    QTest::newRow("end, then play again at the end") << "mpepe" << 2 << 2 << false;
    QTest::newRow("new movie while playing stops") << "mpam" << 1 << 1 << false;
    QTest::newRow("no movie while playing stops") << "mpan" << 1 << 1 << false;
    QTest::newRow("stop, restart, end") << "mpaspe" << 2 << 2 << false;
}

void TestPlayer::events() {
    QFETCH(QString, steps);
    QFETCH(int, played);
    QFETCH(int, stopped);
    QFETCH(bool, playing);

    const auto foreign = std::make_shared<ForeignMovie>();
    auto out = std::make_shared<RecordingOutput>();
    SpiedPlayer player(out->playout());
    QSignalSpy playedSpy(&player, &SpiedPlayer::played);
    QSignalSpy stoppedSpy(&player, &SpiedPlayer::stopped);
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'm':
            player.setMovie(chirp_);
            break;
        case 'n':
            player.setMovie(nullptr);
            break;
        case 'f':
            player.setMovie(foreign);
            QCOMPARE(player.movie(), foreign); // held all the same
            break;
        case 'p':
            player.play();
            break;
        case 's':
            player.stop();
            break;
        case 'a':
            out->advance(4800);
            break;
        case 'e':
            out->advance(60000);
            break;
        }
        QCoreApplication::processEvents(); // ends arrive queued, as from the output's thread
    }
    QCOMPARE(playedSpy.count(), played);
    QCOMPARE(stoppedSpy.count(), stopped);
    QCOMPARE(player.isPlaying(), playing);
}

void TestPlayer::positionsAreExact_data() {
    QTest::addColumn<double>("set");
    QTest::addColumn<double>("expected");
    QTest::newRow("beginning") << 0.0 << 0.0;
    QTest::newRow("between samples") << 0.123456789 << 0.123456789;
    QTest::newRow("a third") << 1.0 / 3 << 1.0 / 3;
    QTest::newRow("the end") << 1.0 << 1.0;
    QTest::newRow("past the end") << 7.5 << 1.0;
    QTest::newRow("negative") << -2.0 << 0.0;
    QTest::newRow("not a number") << std::nan("") << 0.0;
}

void TestPlayer::positionsAreExact() {
    QFETCH(double, set);
    QFETCH(double, expected);
    auto out = std::make_shared<RecordingOutput>();
    SpiedPlayer player(out->playout());
    player.setMovie(chirp_);
    player.setPosition(set);
    QCOMPARE(player.position(), expected);
    if (expected >= 0.9)
        return;
    // While playing, the position follows what the output has played.
    player.play();
    out->advance(1000);
    QVERIFY(std::abs(player.position() - (expected + 1000.0 / 48000)) < 1e-12);
    player.stop();
    QVERIFY(std::abs(player.position() - (expected + 1000.0 / 48000)) < 1e-12);
}

void TestPlayer::playsFromThePosition_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("tolerance"); // against the layer's own decoding from the start

    QTest::newRow("wav, near the start")
        << "p1.wav" << QStringList{"-c:a", "pcm_s16le"} << 48000 << 0.25 << 0.0;
    QTest::newRow("wav, seeking") << "p1.wav" << QStringList{"-c:a", "pcm_s16le"} << 48000 << 2.0 << 0.0;
    QTest::newRow("aiff 44.1k, seeking")
        << "p2.aiff" << QStringList{"-c:a", "pcm_s16be"} << 44100 << 1.7 << 1e-6;
    QTest::newRow("mp3, seeking") << "p3.mp3" << QStringList{"-c:a", "libmp3lame"} << 44100 << 2.2 << 1e-6;
    QTest::newRow("m4a, seeking") << "p4.m4a" << QStringList{"-c:a", "aac"} << 44100 << 1.5 << 2e-3;
    QTest::newRow("adts, decoded from the start")
        << "p5.aac" << QStringList{"-c:a", "aac", "-f", "adts"} << 44100 << 2.0 << 1e-6;
    QTest::newRow("mp2, decoded from the start")
        << "p6.mp2" << QStringList{"-c:a", "mp2"} << 48000 << 1.25 << 1e-6;
}

void TestPlayer::playsFromThePosition() {
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(int, rate);
    QFETCH(double, position);
    QFETCH(double, tolerance);
    auto movie = QFile::exists(dir_.filePath(name)) ? Movie::open(dir_.filePath(name))
                                                    : make(name, encode, rate, 3.0, Tone::Chirp);
    QVERIFY(movie);

    auto out = std::make_shared<RecordingOutput>();
    SpiedPlayer player(out->playout());
    player.setMovie(movie);
    player.setPosition(position);
    player.play();
    out->advance(9600);
    const auto heard = out->takeRecording();

    // The layer's decoding of the whole sound, at 48 kHz, is the reference;
    // the start lands on the output frame of the position.
    const auto whole = decodeFrom(*movie, 0, 48000 * 4);
    const size_t at = size_t(std::llround(position * 48000));
    QCOMPARE(heard.size(), size_t(9600 * 2));
    QVERIFY(whole.size() >= (at + 9600) * 2);
    QVERIFY(maxDiff(heard, kFade, whole, at + kFade, 9600 - kFade) <= tolerance);
    // The fade in: its first half well below the sound, and never above it.
    bool louder = false;
    QVERIFY(levelRatio(heard, 0, whole, at, kFade / 2, &louder) < 0.4);
    QVERIFY(!louder || tolerance > 0);
}

void TestPlayer::startFromMemoryHandsOverSeamlessly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("outputRate");
    const struct {
        const char* name;
        QStringList encode;
        int rate;
    } files[] = {{"p1.wav", {"-c:a", "pcm_s16le"}, 48000},
                 {"p2.aiff", {"-c:a", "pcm_s16be"}, 44100},
                 {"p3.mp3", {"-c:a", "libmp3lame"}, 44100},
                 {"p4.m4a", {"-c:a", "aac"}, 44100},
                 {"p7.wav", {"-c:a", "pcm_s24le"}, 96000}};
    for (const auto& f : files)
        for (const int out : {48000, 44100})
            QTest::addRow("%s to %d", f.name, out) << f.name << f.encode << f.rate << out;
}

void TestPlayer::startFromMemoryHandsOverSeamlessly() {
    // A start from the beginning plays the movie's first half second from
    // memory and the decoder's sound after it: across that seam the sound
    // is the file's own, without a step, a repeat, a gap or a tick of a
    // resampler that starts afresh.
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(int, rate);
    QFETCH(int, outputRate);
    auto movie = QFile::exists(dir_.filePath(name)) ? Movie::open(dir_.filePath(name))
                                                    : make(name, encode, rate, 3.0, Tone::Chirp);
    QVERIFY(movie);
    auto preroll = media::prerollOf(*movie, outputRate);
    QVERIFY(preroll && preroll->size() >= outputRate / 4 && preroll->size() <= outputRate);

    auto out = std::make_shared<RecordingOutput>(outputRate);
    SpiedPlayer player(out->playout());
    player.setMovie(movie);
    player.play();
    const int frames = outputRate * 2;
    out->advance(frames);
    const auto heard = out->takeRecording();
    const auto whole = decodeFrom(*movie, 0, frames, outputRate);
    QCOMPARE(heard.size(), whole.size());
    const size_t fade = size_t(outputRate / 200);
    const double worst = maxDiff(heard, fade, whole, fade, size_t(frames) - fade);
    // The same samples; where the rates differ, the resampler's float
    // rounding may fall differently by a unit in the last place.
    if (rate == outputRate)
        QCOMPARE(worst, 0.0);
    else
        QVERIFY2(worst <= 2e-7, qPrintable(QString::number(worst)));
}

void TestPlayer::playsAtTheOutputsRate_data() {
    QTest::addColumn<int>("rate"); // of the file and of the output
    QTest::newRow("44.1 kHz") << 44100;
    QTest::newRow("96 kHz") << 96000;
}

void TestPlayer::playsAtTheOutputsRate() {
    // Voices are made at the output's rate: a file at that rate is played
    // as it is, the fades last 5 ms at that rate, and the position counts
    // the output's frames at that rate.
    QFETCH(int, rate);
    const int outputRate = rate;
    auto movie = make(QStringLiteral("r%1.wav").arg(rate), {"-c:a", "pcm_s24le"}, rate, 1.5, Tone::Chirp);
    QVERIFY(movie);
    auto out = std::make_shared<RecordingOutput>(outputRate);
    QCOMPARE(out->rate(), outputRate);
    SpiedPlayer player(out->playout());
    player.setMovie(movie);
    player.play();
    const int frames = outputRate; // one second: across the hand-over from the kept beginning
    out->advance(frames);
    QVERIFY(std::abs(player.position() - 1.0) < 1e-12);
    player.stop();
    const auto heard = out->takeRecording();
    const auto whole = decodeFrom(*movie, 0, frames, outputRate);
    QCOMPARE(heard.size(), whole.size());
    const int fade = outputRate / 200;
    bool louder = false;
    QVERIFY(levelRatio(heard, 0, whole, 0, size_t(fade / 2), &louder) < 0.4);
    QVERIFY(!louder);
    // Nothing between the file and the output.
    QCOMPARE(maxDiff(heard, size_t(fade), whole, size_t(fade), size_t(frames - fade)), 0.0);
}

void TestPlayer::fadesAtStopAndSwitchesCleanly() {
    auto out = std::make_shared<RecordingOutput>();
    SpiedPlayer player(out->playout());
    player.setMovie(chirp_);
    player.play();
    out->advance(4800);
    player.stop();
    out->advance(4800);
    const auto stopped = out->takeRecording();
    const auto chirp = decodeFrom(*chirp_, 0, 9600);
    // Up to the stop the chirp, then a fade out, then silence.
    QCOMPARE(maxDiff(stopped, kFade, chirp, kFade, 4800 - kFade), 0.0);
    bool louder = false;
    QVERIFY(levelRatio(stopped, 4800 + kFade / 2, chirp, 4800 + kFade / 2, kFade / 2, &louder) < 0.4);
    QVERIFY(!louder);
    for (size_t i = (4800 + kFade) * 2; i < stopped.size(); ++i)
        QCOMPARE(stopped[i], 0.0f);

    // A switch the way the window does it: stop, the other movie, from 0, play.
    player.setMovie(chirp_);
    player.play();
    out->advance(4800);
    player.stop();
    player.setMovie(sine_);
    player.setPosition(0);
    player.play();
    out->advance(4800);
    const auto switched = out->takeRecording();
    const auto sine = decodeFrom(*sine_, 0, 4800);
    QCOMPARE(maxDiff(switched, 4800 + kFade, sine, kFade, 4800 - kFade), 0.0);
}

void TestPlayer::quickRestartsAroundTheEnd() {
    // Restarts the way the window makes them (stop, from 0, play), each at a
    // different point around the end of the sound, before the end of the
    // start before has been delivered. That late end must not stop the new
    // start: every start asked for is heard.
    auto out = std::make_shared<RecordingOutput>();
    SpiedPlayer player(out->playout());
    QSignalSpy played(&player, &SpiedPlayer::played);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    auto tone = make("short.wav", {"-c:a", "pcm_s16le"}, 48000, 0.1, Tone::Sine);
    QVERIFY(tone);
    const int length = 4800;
    player.setMovie(tone);
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) {
        player.stop();
        player.setPosition(0);
        player.play();
        QCoreApplication::processEvents(); // whatever the start before left behind arrives now
        QVERIFY2(player.isPlaying(), qPrintable(QStringLiteral("start %1 was stopped").arg(i)));
        out->takeRecording();
        const int run = length - 250 + 10 * i; // from just before the end to well past it
        out->advance(run);
        const auto heard = out->takeRecording();
        // The start is heard: the sound's level from its fade in on.
        double sum = 0;
        for (size_t f = kFade; f < size_t(length - kFade); ++f)
            sum += std::abs(heard[f * 2]);
        QVERIFY2(sum / (length - 2 * kFade) > 0.25,
                 qPrintable(QStringLiteral("start %1 was not heard").arg(i)));
    }
    QCoreApplication::processEvents();
    QCOMPARE(played.count(), kRounds);
    QCOMPARE(stopped.count(), kRounds); // each restart stops the start before, the last one ends
    QVERIFY(!player.isPlaying());
}

void TestPlayer::anEndReportedEarlyDoesNotCutTheTail() {
    // A device reckons what it has played from the server's last word and
    // the time since, so it may report an end while the sink still has a
    // few milliseconds of the sound to play. The player then lets go of the
    // voice; that must not fade out what is left.
    class ClockAhead : public mediatest::RecordingSink {
    public:
        int64_t played() const override { return RecordingSink::played() + 480; }
    };
    auto out = std::make_shared<RecordingOutput>(RecordingOutput::kRate, std::make_unique<ClockAhead>());
    SpiedPlayer player(out->playout());
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    auto tone = make("tail.wav", {"-c:a", "pcm_s16le"}, 48000, 0.1, Tone::Sine);
    QVERIFY(tone);
    const int length = 4800;
    player.setMovie(tone);
    player.play();
    out->advance(length - 256); // the end is reported here, 256 frames early
    QVERIFY(stopped.wait(2000));
    out->advance(1024);
    const auto heard = out->takeRecording();
    const auto whole = decodeFrom(*tone, 0, length);
    QCOMPARE(maxDiff(heard, kFade, whole, kFade, length - kFade), 0.0);
    for (size_t i = size_t(length) * 2; i < heard.size(); ++i)
        QCOMPARE(heard[i], 0.0f);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
