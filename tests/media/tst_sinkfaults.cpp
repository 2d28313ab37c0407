// The playout's rules for a server that comes and goes, changes its rate
// and leaves streams hanging, on a sink the test drives: no sound server, no
// timing of a real one, so each case runs in a second or two.
#include "media/mixer.h"
#include "media/movie.h"
#include "media/playout.h"
#include "media/sink.h"
#include "media/voice.h"
#include "mediafixture.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

using media::Playout;
using media::SinkEvent;
using mediatest::SpiedPlayer;

namespace {

// A pull sink whose server the test takes away and brings back. It keeps a
// log of what the playout asked of it, and checks the one rule a sink relies
// on: from open() until the stream is closed the mixer is the sink's alone.
// The test pulls blocks with render(); a block pulled without a stream is an
// error of the test.
class FakeSink final : public media::Sink {
public:
    struct Call {
        enum Kind { Connect, Open, Rest, Close } kind;
        int rate = 0;
        uint64_t stream = 0;
    };

    // ---- the playout's side ----
    void connect() override {
        std::lock_guard lock(mutex_);
        calls_.push_back({Call::Connect});
        if (serverUp_ && !connected_) {
            connected_ = true;
            events_->report({SinkEvent::Connected});
            if (rate_ > 0)
                events_->report({SinkEvent::Rate, 0, rate_});
        } else if (!serverUp_) {
            events_->report({SinkEvent::Lost});
        }
    }
    bool open(int rate, uint64_t stream) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({Call::Open, rate, stream});
        if (!connected_)
            return false;
        stream_ = stream;
        streamRate_ = rate;
        resting_ = false;
        mixedAtOpen_ = mixer_->mixedFrames();
        pulled_ = 0;
        if (readyOnOpen_)
            events_->report({SinkEvent::Ready, stream});
        return true;
    }
    bool rest() override {
        std::lock_guard lock(mutex_);
        calls_.push_back({Call::Rest, streamRate_, stream_});
        resting_ = true;
        return true;
    }
    void close() override {
        std::lock_guard lock(mutex_);
        calls_.push_back({Call::Close, streamRate_, stream_});
        stream_ = 0;
        resting_ = false;
    }
    Clock::duration endWatch() const override { return std::chrono::milliseconds(20); }
    int64_t heard() override { return INT64_MAX; }

    // ---- the test's side ----

    // Pulls frames from the open stream, as the server's cycle would.
    // False if there is no stream to pull from, or if the mixer moved while
    // the stream was the sink's without the sink pulling.
    bool render(int frames) {
        std::lock_guard lock(mutex_);
        if (!stream_ || resting_)
            return false;
        if (mixer_->mixedFrames() != mixedAtOpen_ + pulled_) {
            foreignMixing_ = true;
            return false;
        }
        std::vector<float> block(size_t(frames) * media::Mixer::kChannels);
        mixer_->render(block.data(), frames);
        pulled_ += frames;
        return true;
    }
    // Plays seconds of sound in blocks of a short cycle, in real time.
    bool play(double seconds) {
        constexpr int kCycle = 480;
        const int rate = streamRate();
        const int blocks = int(seconds * rate / kCycle);
        for (int i = 0; i < blocks; ++i) {
            if (!render(kCycle))
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    // The server goes: the stream with it.
    void loseServer() {
        std::lock_guard lock(mutex_);
        serverUp_ = false;
        connected_ = false;
        stream_ = 0;
        events_->report({SinkEvent::Lost});
    }
    void bringServerBack() {
        std::lock_guard lock(mutex_);
        serverUp_ = true; // the playout's next retry finds it
    }
    void setServerRate(int rate) {
        std::lock_guard lock(mutex_);
        rate_ = rate;
        if (connected_)
            events_->report({SinkEvent::Rate, 0, rate});
    }
    // Whether a new stream plays at once, or hangs as an unlinked one does.
    void setReadyOnOpen(bool ready) {
        std::lock_guard lock(mutex_);
        readyOnOpen_ = ready;
    }
    // The sink closes the stream on its own, as one does that fails.
    void failStream() {
        std::lock_guard lock(mutex_);
        const uint64_t stream = std::exchange(stream_, 0);
        events_->report({SinkEvent::Closed, stream});
    }
    // An event of a stream that is no longer the open one.
    void reportStale(SinkEvent::Kind kind, uint64_t stream) {
        std::lock_guard lock(mutex_);
        events_->report({kind, stream});
    }

    bool hasStream() const {
        std::lock_guard lock(mutex_);
        return stream_ != 0 && !resting_;
    }
    uint64_t stream() const {
        std::lock_guard lock(mutex_);
        return stream_;
    }
    int streamRate() const {
        std::lock_guard lock(mutex_);
        return streamRate_;
    }
    int count(Call::Kind kind) const {
        std::lock_guard lock(mutex_);
        return int(
            std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.kind == kind; }));
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool foreignMixing() const {
        std::lock_guard lock(mutex_);
        return foreignMixing_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool serverUp_ = true;
    bool connected_ = false;
    bool readyOnOpen_ = true;
    bool resting_ = false;
    bool foreignMixing_ = false;
    int rate_ = 0;
    int streamRate_ = 0;
    uint64_t stream_ = 0;
    int64_t mixedAtOpen_ = 0;
    int64_t pulled_ = 0;
};

// A playout on a fake sink, and a player on it.
struct Rig {
    explicit Rig(int restMs = 200) {
        auto owned = std::make_unique<FakeSink>();
        sink = owned.get();
        playout = std::make_shared<Playout>(std::move(owned), restMs);
        player = std::make_unique<SpiedPlayer>(playout);
    }
    // Plays movie once the server has answered; true once a stream takes it.
    bool plays(const std::shared_ptr<media::FileMovie>& movie) {
        if (!QTest::qWaitFor([&] { return playout->hasDevice(); }))
            return false;
        player->setMovie(movie);
        player->play();
        return QTest::qWaitFor([&] { return sink->hasStream(); });
    }
    FakeSink* sink;
    std::shared_ptr<Playout> playout;
    std::unique_ptr<SpiedPlayer> player;
};

} // namespace

class TestSinkFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aLostServerKeepsTimeAndPlaysOnWhenItComesBack();
    void theRateChangesOnlyAtRest();
    void aStartMadeAtTheOldRateTakesItBack();
    void aStreamThatNeverPlaysIsGivenUpForTheClock();
    void aFailedStreamIsTriedAgainByTheNextStart();
    void eventsOfAnOldStreamChangeNothing();

private:
    std::shared_ptr<media::FileMovie> sound(const QString& name, double seconds, int rate = 48000);

    QTemporaryDir dir_;
};

void TestSinkFaults::initTestCase() {
    QVERIFY(dir_.isValid());
}

std::shared_ptr<media::FileMovie> TestSinkFaults::sound(const QString& name, double seconds, int rate) {
    QString err;
    const QString path =
        mediatest::makeSound(dir_, name, {"-c:a", "pcm_s16le"}, rate, seconds, mediatest::Tone::Sine, &err);
    if (path.isEmpty()) {
        qWarning("%s", qPrintable(err));
        return nullptr;
    }
    auto movie = media::FileMovie::open(path, &err);
    if (!movie)
        qWarning("%s", qPrintable(err));
    return movie;
}

// The server goes in the middle of a sound: time goes on without it, so the
// position moves and the end comes; the playout looks for the server again
// every second, and once it answers the sound goes on through a new stream.
void TestSinkFaults::aLostServerKeepsTimeAndPlaysOnWhenItComesBack() {
    auto movie = sound("long.wav", 4.0);
    QVERIFY(movie);
    Rig rig;
    QSignalSpy stopped(rig.player.get(), &SpiedPlayer::stopped);
    QVERIFY(rig.plays(movie));
    QVERIFY(rig.sink->play(0.3));
    const double before = rig.player->position();
    QVERIFY(before > 0.25);

    rig.sink->loseServer();
    QTRY_VERIFY(!rig.playout->hasDevice());
    const int connectsBefore = rig.sink->count(FakeSink::Call::Connect);
    QTest::qWait(1300); // past one retry
    QVERIFY(rig.sink->count(FakeSink::Call::Connect) > connectsBefore);
    QVERIFY(!rig.sink->hasStream());
    const double onTheClock = rig.player->position();
    QVERIFY2(onTheClock > before + 1.0, qPrintable(QString::number(onTheClock)));

    rig.sink->bringServerBack();
    QTRY_VERIFY_WITH_TIMEOUT(rig.playout->hasDevice(), 3000);
    QTRY_VERIFY(rig.sink->hasStream()); // sound is still wanted: a new stream
    QCOMPARE(rig.sink->count(FakeSink::Call::Open), 2);
    QVERIFY(rig.player->isPlaying());
    // The rest plays through the new stream, and the end comes from it.
    for (int i = 0; i < 600 && rig.player->isPlaying(); ++i)
        QVERIFY(rig.sink->play(0.01));
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!rig.sink->foreignMixing());
}

// A server that changes its rate while a voice plays is followed only once
// nothing plays and the stream has rested: the resting stream at the old
// rate is closed first, and the next sound opens one at the new rate.
void TestSinkFaults::theRateChangesOnlyAtRest() {
    auto movie = sound("short.wav", 0.3);
    QVERIFY(movie);
    Rig rig(150);
    rig.sink->setServerRate(48000);
    QSignalSpy stopped(rig.player.get(), &SpiedPlayer::stopped);
    QVERIFY(rig.plays(movie));
    QVERIFY(rig.sink->play(0.1));
    rig.sink->setServerRate(44100);
    QVERIFY(rig.sink->play(0.1));
    QCOMPARE(rig.playout->rate(), 48000); // a voice plays at 48 kHz
    for (int i = 0; i < 100 && stopped.count() == 0; ++i)
        QVERIFY(rig.sink->play(0.01));
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(rig.playout->rate(), 48000); // no voice, but not at rest yet
    QTRY_COMPARE(rig.playout->rate(), 44100);
    const auto calls = rig.sink->calls();
    QVERIFY(calls.size() >= 4);
    QCOMPARE(calls[calls.size() - 2].kind, FakeSink::Call::Rest);
    QCOMPARE(calls.back().kind, FakeSink::Call::Close);
    QCOMPARE(calls.back().rate, 48000);

    rig.player->play();
    QTRY_VERIFY(rig.sink->hasStream());
    QCOMPARE(rig.sink->streamRate(), 44100);
    QVERIFY(rig.sink->play(0.05));
    QVERIFY(!rig.sink->foreignMixing());
}

// A player reads the rate just before the playout changes it at rest: its
// voice was made at the old rate, and as nothing else plays, the playout
// takes that rate back rather than play the voice at the wrong speed.
void TestSinkFaults::aStartMadeAtTheOldRateTakesItBack() {
    auto movie = sound("short.wav", 0.3);
    QVERIFY(movie);
    Rig rig(100);
    QVERIFY(rig.plays(movie)); // a voice at 48 kHz, the rate the playout has
    rig.player->stop();
    QVERIFY(rig.sink->play(0.05)); // the fade out
    QTRY_COMPARE(rig.sink->count(FakeSink::Call::Rest), 1);
    rig.sink->setServerRate(44100);
    QTRY_COMPARE(rig.playout->rate(), 44100);

    // A voice made at 48 kHz reaches the playout after the change.
    auto voice = std::make_shared<media::Voice>(movie, 0, 1.0f, 48000, nullptr);
    rig.playout->start(voice);
    QTRY_VERIFY(rig.sink->hasStream());
    QCOMPARE(rig.playout->rate(), 48000);
    QCOMPARE(rig.sink->streamRate(), 48000);
    rig.playout->stop(voice);
    QVERIFY(rig.sink->play(0.05));
    QVERIFY(!rig.sink->foreignMixing());
}

// A stream that the server never starts (one the session manager never
// links) is given up after a while: the sound goes on on the clock, so that
// the end comes, and the next start tries a stream again.
void TestSinkFaults::aStreamThatNeverPlaysIsGivenUpForTheClock() {
    auto movie = sound("short.wav", 0.5);
    QVERIFY(movie);
    Rig rig;
    rig.sink->setReadyOnOpen(false);
    QSignalSpy stopped(rig.player.get(), &SpiedPlayer::stopped);
    QVERIFY(rig.plays(movie)); // a stream is open, though it does not play
    QTRY_COMPARE(rig.sink->count(FakeSink::Call::Open), 1);
    QVERIFY(!rig.playout->streamOpen());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink->count(FakeSink::Call::Close), 1,
                              int(std::chrono::milliseconds(Playout::kStallPatience).count()) + 1000);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 2000); // on the clock
    QCOMPARE(rig.sink->count(FakeSink::Call::Open), 1);  // not tried again by itself

    rig.sink->setReadyOnOpen(true);
    rig.player->play();
    QTRY_COMPARE(rig.sink->count(FakeSink::Call::Open), 2);
    QTRY_VERIFY(rig.playout->streamOpen());
}

// A stream the sink closes on its own (it failed) leaves the sound on the
// clock; the next start opens a new one.
void TestSinkFaults::aFailedStreamIsTriedAgainByTheNextStart() {
    auto movie = sound("short.wav", 0.3);
    QVERIFY(movie);
    Rig rig;
    QSignalSpy stopped(rig.player.get(), &SpiedPlayer::stopped);
    QVERIFY(rig.plays(movie));
    rig.sink->failStream();
    QTRY_COMPARE(stopped.count(), 1); // the end comes on the clock
    QCOMPARE(rig.sink->count(FakeSink::Call::Open), 1);
    rig.player->play();
    QTRY_VERIFY(rig.sink->hasStream());
    QCOMPARE(rig.sink->count(FakeSink::Call::Open), 2);
    QVERIFY(rig.sink->play(0.05));
    QVERIFY(!rig.sink->foreignMixing());
}

// A late word about a stream that is gone must not make the playout think
// the new one is gone too: it would keep time on its clock, mixing beside
// the new stream.
void TestSinkFaults::eventsOfAnOldStreamChangeNothing() {
    auto movie = sound("long.wav", 2.0);
    QVERIFY(movie);
    Rig rig;
    QVERIFY(rig.plays(movie));
    const uint64_t first = rig.sink->stream();
    rig.sink->failStream();
    rig.player->stop();
    rig.player->play();
    QTRY_VERIFY(rig.sink->hasStream());
    QVERIFY(rig.sink->stream() != first);
    rig.sink->reportStale(SinkEvent::Closed, first);
    rig.sink->reportStale(SinkEvent::Paused, first);
    QVERIFY(rig.sink->play(0.3)); // the mixer stays the new stream's alone
    QVERIFY(rig.playout->streamOpen());
    QVERIFY(!rig.sink->foreignMixing());
}

QTEST_MAIN(TestSinkFaults)
#include "tst_sinkfaults.moc"
