// Real sound through the private sound server that tests/with-pulse.sh
// starts: what reaches its null sink is recorded from the sink's monitor.
#include "controltone.h"
#include "media/movie.h"
#include "media/playout.h"
#include "media/pulsesink.h"
#include "mediafixture.h"
#include "monitorrecorder.h"
#include "outputundertest.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>

using Movie = media::FileMovie;
using mediatest::SpiedPlayer;

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void judgeTellsTheServersDropsFromOurs_data();
    void judgeTellsTheServersDropsFromOurs();
    void sineReachesTheSink();
    void guiStallsDoNotStarveTheSound();
    void busyProcessorsDoNotStarveTheSound();
    void restsAndWakesUp();
    void quitFadesOut();

private:
    std::shared_ptr<Movie> sine(const QString& name, int rate, double seconds);
    QTemporaryDir dir_;
};

namespace {

struct Heard {
    double seconds = 0; // from the first to the last loud sample
    double hz = 0;
    int peak = 0;
    int longestGap = 0;  // samples, the longest quiet run inside the sound that was not the server's
    double gapAt = 0;    // seconds into the sound where that run ends
    int serverDrops = 0; // quiet runs the control tone had at the same samples
    int cycleDrops = 0;  // whole cycles of a PipeWire graph missing from this stream alone
};

bool loud(int16_t s) {
    return std::abs(s) > 3000;
}
bool quiet(int16_t s) {
    return std::abs(s) < 100;
}

// PipeWire runs its graph in cycles of this many frames here (the quantum
// that a 10 ms request gives), and the monitor records them whole.
constexpr size_t kPipeWireCycle = 256;

using soundtest::onPipeWire;

// Whether a quiet run starts on a cycle of the graph and lasts whole cycles;
// a sine near zero may add a sample at either end.
bool wholeCycles(size_t from, size_t length) {
    const auto near = [](size_t x) {
        return x % kPipeWireCycle <= 1 || x % kPipeWireCycle >= kPipeWireCycle - 1;
    };
    return length >= kPipeWireCycle - 1 && near(from) && near(length);
}

// What the monitor recorded: where the sound under test (left) is, its
// frequency from its zero crossings, and whether it broke off anywhere. A
// quiet run is the server's when the control tone (right) is quiet over the
// same samples while it sounds before and after them. A private PipeWire
// also drops a cycle of one stream alone now and then; such a run, whole
// cycles on the graph's own grid, is the server's too as long as the server
// never told the program that its stream ran dry (the tests check that the
// output counted no glitch). A gap the program makes itself falls anywhere.
Heard analyse(const soundtest::MonitorRecorder::Channels& rec, bool pipeWire = onPipeWire()) {
    const std::vector<int16_t>& pcm = rec.left;
    const std::vector<int16_t>& control = rec.right;
    Heard h;
    const auto extent = [](const std::vector<int16_t>& x) {
        const auto first = std::find_if(x.begin(), x.end(), loud);
        const auto last = std::find_if(x.rbegin(), x.rend(), loud);
        return first == x.end()
                   ? std::pair<size_t, size_t>{0, 0}
                   : std::pair<size_t, size_t>{size_t(first - x.begin()), size_t(x.rend() - last) - 1};
    };
    const auto [first, last] = extent(pcm);
    const auto [controlFirst, controlLast] = extent(control);
    if (first >= last)
        return h;
    h.seconds = double(last - first) / 48000;
    const auto servers = [&](size_t from, size_t to) {
        if (from <= controlFirst || to >= controlLast)
            return false;
        const auto n =
            std::count_if(control.begin() + ptrdiff_t(from), control.begin() + ptrdiff_t(to), quiet);
        return n + 2 >= ptrdiff_t(to - from); // the tone passes zero too
    };
    int crossings = 0;
    size_t run = 0, dropped = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        h.peak = std::max(h.peak, std::abs(int(pcm[i])));
        if (quiet(pcm[i])) {
            ++run;
            continue;
        }
        if (run >= 8 && servers(i - run, i)) {
            ++h.serverDrops;
            dropped += run;
        } else if (run >= 8 && pipeWire && wholeCycles(i - run, run)) {
            ++h.cycleDrops;
            dropped += run;
        } else if (int(run) > h.longestGap) {
            h.longestGap = int(run);
            h.gapAt = double(i - first) / 48000;
        }
        run = 0;
    }
    h.hz = crossings / 2.0 / (double(last - first - dropped) / 48000);
    return h;
}

// Plays the movie to its end with the control tone beside it.
soundtest::MonitorRecorder::Channels playAndRecord(const std::shared_ptr<Movie>& movie,
                                                   const std::shared_ptr<media::Playout>& out,
                                                   const std::function<void()>& whilePlaying) {
    soundtest::MonitorRecorder rec;
    soundtest::ControlTone control;
    QString err;
    if (!rec.start(&err) || !control.start(&err)) {
        qWarning("%s", qPrintable(err));
        return {};
    }
    SpiedPlayer player(out);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    player.setMovie(movie);
    QTest::qWait(200); // let the recorder and the control tone settle
    player.play();
    whilePlaying();
    stopped.wait(10000);
    QTest::qWait(200);
    return rec.takeChannels();
}

// The state of the private server's sink as `pactl` names it (RUNNING,
// IDLE, SUSPENDED); the recorder and the control tone are gone by then.
QByteArray sinkState() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sinks"});
    if (!pactl.waitForFinished(5000))
        return {};
    const QByteArray sink = qEnvironmentVariable("PULSE_SINK", "testnull").toUtf8();
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 5 && fields[1] == sink)
            return fields[4].trimmed();
    }
    return {};
}

} // namespace

void TestSound::initTestCase() {
    if (qEnvironmentVariableIsEmpty("SONIVARA_TEST_PULSE"))
        QSKIP("needs the private sound server of tests/with-pulse.sh");
    qInfo("playing through the %s", soundtest::nameOf(soundtest::outputUnderTest()));
}

// The judge itself, on made-up recordings: what it excuses as the server's
// must never include a gap of ours.
void TestSound::judgeTellsTheServersDropsFromOurs_data() {
    QTest::addColumn<bool>("pipeWire");
    QTest::addColumn<int>("ourHole"); // where a quiet run in our sound starts, or -1
    QTest::addColumn<int>("ourLength");
    QTest::addColumn<int>("controlHole"); // the same in the control tone
    QTest::addColumn<int>("controlLength");
    QTest::addColumn<int>("controlEnd"); // where the control tone stops
    QTest::addColumn<bool>("counted");   // the quiet run counts against us
    QTest::addColumn<int>("serverDrops");
    QTest::addColumn<int>("cycleDrops");
    const int cycle = int(kPipeWireCycle), at = 40 * cycle, end = 60000;
    QTest::newRow("clean") << true << -1 << 0 << -1 << 0 << end << false << 0 << 0;
    QTest::newRow("ours alone, off the grid") << true << at + 37 << 240 << -1 << 0 << end << true << 0 << 0;
    QTest::newRow("in both at once") << false << at << cycle << at << cycle << end << false << 1 << 0;
    QTest::newRow("in both, off the grid")
        << true << at + 37 << 240 << at + 37 << 240 << end << false << 1 << 0;
    QTest::newRow("control quiet for a part only")
        << true << at + 37 << 240 << at + 37 << 100 << end << true << 0 << 0;
    QTest::newRow("one cycle of ours alone, PipeWire")
        << true << at << cycle << -1 << 0 << end << false << 0 << 1;
    QTest::newRow("one cycle of ours alone, PulseAudio")
        << false << at << cycle << -1 << 0 << end << true << 0 << 0;
    QTest::newRow("two cycles, off the grid")
        << true << at + 100 << 2 * cycle << -1 << 0 << end << true << 0 << 0;
    QTest::newRow("control ended before the hole")
        << true << at + 37 << 240 << -1 << 0 << at + 37 << true << 0 << 0;
}

void TestSound::judgeTellsTheServersDropsFromOurs() {
    QFETCH(bool, pipeWire);
    QFETCH(int, ourHole);
    QFETCH(int, ourLength);
    QFETCH(int, controlHole);
    QFETCH(int, controlLength);
    QFETCH(int, controlEnd);
    QFETCH(bool, counted);
    QFETCH(int, serverDrops);
    QFETCH(int, cycleDrops);
    constexpr int kFrames = 64000, kStart = 4800, kEnd = 52800;
    soundtest::MonitorRecorder::Channels rec;
    rec.left.resize(kFrames);
    rec.right.resize(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        if (i >= kStart && i < kEnd)
            rec.left[size_t(i)] = int16_t(std::lround(16384 * std::sin(2 * M_PI * 1000 * i / 48000.0)));
        if (i < controlEnd)
            rec.right[size_t(i)] = int16_t(std::lround(8192 * std::sin(2 * M_PI * 700 * i / 48000.0)));
    }
    if (ourHole >= 0)
        std::fill_n(rec.left.begin() + ourHole, ourLength, int16_t(0));
    if (controlHole >= 0)
        std::fill_n(rec.right.begin() + controlHole, controlLength, int16_t(0));

    const Heard h = analyse(rec, pipeWire);
    if (counted)
        QVERIFY2(std::abs(h.longestGap - ourLength) <= 2, qPrintable(QString::number(h.longestGap)));
    else
        QVERIFY2(h.longestGap < 8, qPrintable(QString::number(h.longestGap)));
    QCOMPARE(h.serverDrops, serverDrops);
    QCOMPARE(h.cycleDrops, cycleDrops);
    QVERIFY(std::abs(h.seconds - double(kEnd - kStart) / 48000) < 0.001);
    if (!counted) // an excused run is left out of the time that the pitch is measured over
        QVERIFY(std::abs(h.hz - 1000) < 1);
}

std::shared_ptr<Movie> TestSound::sine(const QString& name, int rate, double seconds) {
    QString err;
    // Left only: the right is the control tone's.
    const QString path = mediatest::makeSound(dir_, name, {"-af", "pan=stereo|c0=c0", "-c:a", "pcm_s16le"},
                                              rate, seconds, mediatest::Tone::Sine, &err);
    auto movie = path.isEmpty() ? nullptr : Movie::open(path, &err);
    if (!movie)
        qWarning("%s", qPrintable(err));
    return movie;
}

void TestSound::sineReachesTheSink() {
    auto movie = sine("sine.wav", 44100, 1.5); // resampled on the way
    QVERIFY(movie);
    auto out = soundtest::makeOutput();
    QTRY_VERIFY(out->hasDevice());
    if (const auto* pulse = dynamic_cast<const media::PulseSink*>(&out->sink()))
        QVERIFY(pulse->bufferFrames() > 0);

    const Heard h = analyse(playAndRecord(movie, out, [] {}));
    qInfo("sound %.3f s, %.1f Hz, peak %d, longest gap %d samples at %.3f s, server drops %d and %d",
          h.seconds, h.hz, h.peak, h.longestGap, h.gapAt, h.serverDrops, h.cycleDrops);
    QVERIFY(std::abs(h.seconds - 1.5) < 0.05);
    QVERIFY(std::abs(h.hz - 1000) < 5);
    QVERIFY(std::abs(h.peak - 16384) < 800); // amplitude 0.5
    QVERIFY(h.longestGap < 8);               // a sine passes zero in a sample or two; a dropout lasts a block
    QCOMPARE(out->glitches(), 0);
}

void TestSound::guiStallsDoNotStarveTheSound() {
    auto movie = sine("long.wav", 48000, 2.0);
    QVERIFY(movie);
    auto out = soundtest::makeOutput();
    QTRY_VERIFY(out->hasDevice());

    // A slow paint or a modal dialog: the GUI thread does nothing else for a while.
    const Heard h = analyse(playAndRecord(movie, out, [] {
        for (int i = 0; i < 3; ++i) {
            QThread::msleep(300);
            QTest::qWait(100);
        }
    }));
    qInfo("sound %.3f s, longest gap %d samples at %.3f s, server drops %d and %d, glitches %lld", h.seconds,
          h.longestGap, h.gapAt, h.serverDrops, h.cycleDrops, static_cast<long long>(out->glitches()));
    QVERIFY(std::abs(h.seconds - 2.0) < 0.05);
    QVERIFY(h.longestGap < 8);
    QCOMPARE(out->glitches(), 0);
}

void TestSound::busyProcessorsDoNotStarveTheSound() {
    auto movie = sine("busy.wav", 48000, 3.0);
    QVERIFY(movie);
    auto out = soundtest::makeOutput();
    QTRY_VERIFY(out->hasDevice());

    // Two ordinary processes that want every cycle, one per core.
    std::vector<std::unique_ptr<QProcess>> hogs;
    for (int i = 0; i < 2; ++i) {
        hogs.push_back(std::make_unique<QProcess>());
        hogs.back()->start("sh", {"-c", "while :; do :; done"});
        QVERIFY(hogs.back()->waitForStarted());
    }
    const Heard h = analyse(playAndRecord(movie, out, [] {}));
    for (auto& hog : hogs) {
        hog->kill(); // by its own pid
        hog->waitForFinished();
    }
    qInfo("sound %.3f s, longest gap %d samples at %.3f s, server drops %d and %d, glitches %lld", h.seconds,
          h.longestGap, h.gapAt, h.serverDrops, h.cycleDrops, static_cast<long long>(out->glitches()));
    QVERIFY(std::abs(h.seconds - 3.0) < 0.05);
    QVERIFY(h.longestGap < 8);
    QCOMPARE(out->glitches(), 0);
}

void TestSound::restsAndWakesUp() {
    auto movie = sine("short.wav", 48000, 0.5);
    QVERIFY(movie);
    auto out = soundtest::makeOutput(200);
    QTRY_VERIFY(out->hasDevice());
    QVERIFY(!out->streamOpen()); // nothing played yet: nothing open

    Heard h = analyse(playAndRecord(movie, out, [] {}));
    QVERIFY(std::abs(h.seconds - 0.5) < 0.05);
    // Soon after the last sound the stream no longer runs, so the server
    // may suspend its device ...
    QTRY_VERIFY_WITH_TIMEOUT(!out->streamOpen(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sinkState() != "RUNNING", 5000);
    // ... and the next play starts it again and is heard whole.
    h = analyse(playAndRecord(movie, out, [] {}));
    QVERIFY(std::abs(h.seconds - 0.5) < 0.05);
    QVERIFY(h.longestGap < 8);
    QCOMPARE(out->glitches(), 0);
}

void TestSound::quitFadesOut() {
    auto movie = sine("quit.wav", 48000, 2.0);
    QVERIFY(movie);
    soundtest::MonitorRecorder rec;
    QString err;
    QVERIFY2(rec.start(&err), qPrintable(err));
    {
        auto out = soundtest::makeOutput();
        QTRY_VERIFY(out->hasDevice());
        auto player = std::make_unique<SpiedPlayer>(out);
        player->setMovie(movie);
        player->play();
        QTest::qWait(500);
        // Quitting while it plays: the player goes, then the output.
        player.reset();
        out.reset();
    }
    QTest::qWait(300);
    const std::vector<int16_t> pcm = rec.takeChannels().left;
    size_t last = 0;
    for (size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(pcm[i]) > 100)
            last = i;
    QVERIFY(last > 2000);
    const auto peakOf = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::abs(int(pcm[i])));
        return p;
    };
    // The last millisecond is the tail of a fade, not the sine cut off.
    const int before = peakOf(last - 960, last - 480), end = peakOf(last - 48, last + 1);
    qInfo("peak %d before the end, %d in its last millisecond", before, end);
    QVERIFY(before > 10000);
    QVERIFY(end < before / 3);
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
