// The mixer on its own, without threads: what a block holds after starts,
// stops, overwrites and a voice that runs dry; and which waiting requests
// the control thread hands it.
#include "media/overwrite.h"
#include "media/playout.h"
#include "media/voice.h"

#include <QTest>
#include <cmath>

using media::Mixer;
using media::Preroll;
using media::Voice;

namespace {

constexpr int kFade = Voice::fadeFramesAt(48000);

// A voice whose sound is frames of a constant level on both channels: held
// as a preroll, so it needs no file. Ended: its length is known (else it
// runs dry after those frames, waiting for a decoder that never comes).
std::shared_ptr<Voice> constant(float level, int frames, bool ended = true) {
    auto p = std::make_shared<Preroll>();
    p->frames.assign(size_t(frames) * 2, level);
    p->sourceSamples = frames;
    p->rate = 48000;
    auto v = std::make_shared<Voice>(nullptr, 0, 1.0f, 48000, p);
    if (ended)
        v->feed(); // no file behind it: the end is where the preroll ends
    return v;
}

std::vector<float> render(Mixer& m, int frames) {
    std::vector<float> out(size_t(frames) * 2);
    m.render(out.data(), frames);
    return out;
}

float left(const std::vector<float>& block, int frame) {
    return block[size_t(frame) * 2];
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void fadesInAndEnds();
    void overwriteReplacesQueuedSound();
    void rewindIsBounded();
    void dryVoiceWaitsInsteadOfSkipping();
    void rewindTakesBackAWait();
    void releasesOnlyWhatCanNoLongerBeNeeded();
    void aSwitchReachesTheMixerAsOne_data();
    void aSwitchReachesTheMixerAsOne();
    void anOverwriteLiesBeyondTheSinksTakes_data();
    void anOverwriteLiesBeyondTheSinksTakes();
    void aSlowWriteIsRememberedForAWhile();
};

void TestOutput::fadesInAndEnds() {
    Mixer m(0);
    auto v = constant(0.5f, 1000);
    QVERIFY(m.post({Mixer::Command::Add, v.get()}));
    const auto b = render(m, 1200);
    QCOMPARE(left(b, 0), 0.0f);
    QVERIFY(std::abs(left(b, kFade / 2) - 0.25f) < 1e-6);
    QCOMPARE(left(b, kFade), 0.5f);
    QCOMPARE(left(b, 999), 0.5f);
    QCOMPARE(left(b, 1000), 0.0f); // the end: nothing after it
    QCOMPARE(v->endStamp(), int64_t(1000));
    QCOMPARE(v->heard(700), int64_t(700));
    QCOMPARE(v->heard(5000), int64_t(1000));
    QVERIFY(v->released());
    QCOMPARE(m.glitches(), 0);
}

void TestOutput::overwriteReplacesQueuedSound() {
    // A plays; 1000 frames are queued; the read point stands at 600. A
    // switch goes back there: A fades out from 600, B fades in from 600,
    // and what follows is B alone, not A's queued remainder.
    Mixer m(2000);
    auto a = constant(1.0f, 20000, false);
    auto b = constant(-0.5f, 20000, false);
    m.post({Mixer::Command::Add, a.get()});
    render(m, 1000);
    m.rewindTo(600);
    QCOMPARE(m.position(), int64_t(600));
    m.post({Mixer::Command::Stop, a.get()});
    m.post({Mixer::Command::Add, b.get()});
    const auto out = render(m, 1000);
    QVERIFY(std::abs(left(out, 0) - 1.0f) < 1e-6); // A at full level, B at zero
    const float mid = left(out, kFade / 2);
    QVERIFY(std::abs(mid - (0.5f - 0.25f)) < 1e-6); // halfway through both fades
    for (int i = kFade; i < 1000; ++i)
        QCOMPARE(left(out, i), -0.5f);
    QCOMPARE(b->heard(700), int64_t(100));
    QCOMPARE(a->heard(5000), int64_t(600)); // A was heard up to the switch
}

void TestOutput::rewindIsBounded() {
    Mixer m(300);
    render(m, 1000);
    m.rewindTo(100); // further back than the queue can be: as far as allowed
    QCOMPARE(m.position(), int64_t(700));
    m.rewindTo(900); // ahead of the mixer: stays
    QCOMPARE(m.position(), int64_t(700));
}

void TestOutput::dryVoiceWaitsInsteadOfSkipping() {
    Mixer m(0);
    auto v = constant(0.5f, 500, false); // 500 frames decoded, more to come
    m.post({Mixer::Command::Add, v.get()});
    QCOMPARE(m.ready(800), int64_t(500)); // it starts where the mixer stands
    render(m, 400);
    QCOMPARE(m.ready(800), int64_t(100));
    render(m, 300); // runs dry at 500
    QCOMPARE(m.glitches(), 1);
    // Its frame 500 is heard later; the time it waited is not counted as heard.
    QCOMPARE(v->heard(700), int64_t(500));
}

void TestOutput::rewindTakesBackAWait() {
    // Frame i of the voice has level i / 10000, so a block shows which
    // frames it holds. 500 are decoded when the mixer, ahead of the read
    // point, reaches frame 500: the rest waits. A switch then goes back to
    // 450, before the wait: the voice goes on from its frame 450, not from
    // 200 frames earlier (what the listener has just heard, again).
    auto p = std::make_shared<Preroll>();
    for (int i = 0; i < 500; ++i)
        p->frames.insert(p->frames.end(), 2, float(i) / 10000);
    p->sourceSamples = 500;
    p->rate = 48000;
    auto v = std::make_shared<Voice>(nullptr, 0, 1.0f, 48000, p);
    Mixer m(1000);
    m.post({Mixer::Command::Add, v.get()});
    render(m, 400);
    render(m, 300); // runs dry at 500 and waits
    QCOMPARE(v->heard(700), int64_t(500));
    m.rewindTo(450);
    const auto out = render(m, 50);
    for (int i = 0; i < 50; ++i)
        QVERIFY(std::abs(left(out, i) - float(450 + i) / 10000) < 1e-6);
    QCOMPARE(v->heard(480), int64_t(480));
    // A rewind after the wait keeps it: what follows is still delayed.
    render(m, 250); // runs dry at 500 again, for the whole block
    m.rewindTo(600);
    QCOMPARE(v->heard(800), int64_t(550)); // frame 500 comes at 750
}

void TestOutput::releasesOnlyWhatCanNoLongerBeNeeded() {
    Mixer m(1000);
    auto ended = constant(0.5f, 100);
    auto neverHeard = constant(0.5f, 100);
    m.post({Mixer::Command::Add, ended.get()});
    render(m, 500);
    QVERIFY(!ended->released()); // a switch may still go back before its end
    m.post({Mixer::Command::Add, neverHeard.get()});
    m.post({Mixer::Command::Stop, neverHeard.get()});
    render(m, 100);
    QVERIFY(neverHeard->released());
    QCOMPARE(neverHeard->heard(10000), int64_t(0));
    render(m, 500);
    QVERIFY(ended->released());
}

void TestOutput::aSwitchReachesTheMixerAsOne_data() {
    // Each request: S start ready, s start still decoding, T stop, o sync;
    // then its age in milliseconds. Patience 500 ms, grace 3 ms.
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<bool>("quitting");
    QTest::addColumn<int>("due");
    QTest::newRow("stop and ready start: both") << "T1 S0" << false << 2;
    QTest::newRow("stop before a start that decodes: both wait") << "T1 s1" << false << 0;
    QTest::newRow("the start gave up waiting: both") << "T600 s600" << false << 2;
    QTest::newRow("a lone stop waits for a start") << "T1" << false << 0;
    QTest::newRow("a lone stop past the grace: goes") << "T4" << false << 1;
    QTest::newRow("a sync behind a stop: it goes") << "T1 o1" << false << 2;
    QTest::newRow("what came before a switch goes ahead") << "S9 o9 T1 s1" << false << 2;
    QTest::newRow("requests behind a waiting start wait") << "T1 s1 S0" << false << 0;
    QTest::newRow("quitting: nothing waits") << "T1 s1 T0" << true << 3;
}

void TestOutput::aSwitchReachesTheMixerAsOne() {
    QFETCH(QString, waiting);
    QFETCH(bool, quitting);
    QFETCH(int, due);
    std::vector<media::WaitingRequest> list;
    for (const QString& item : waiting.split(' ')) {
        media::WaitingRequest r;
        const QChar k = item.front();
        r.kind = k == 'T'               ? media::WaitingRequest::Stop
                 : k == 'S' || k == 's' ? media::WaitingRequest::Start
                                        : media::WaitingRequest::Other;
        r.ready = k == 'S';
        r.age = std::chrono::milliseconds(item.mid(1).toInt());
        list.push_back(r);
    }
    using std::chrono::milliseconds;
    QCOMPARE(media::requestsDue(list, milliseconds(500), milliseconds(3), quitting), size_t(due));
}

void TestOutput::anOverwriteLiesBeyondTheSinksTakes_data() {
    // Frames at 48 kHz: the sink takes 144 (3 ms) whenever what it holds
    // ahead of what it plays runs out.
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<int>("readBy");
    QTest::newRow("a quick write: beyond the next take, held ahead or not") << 140 << 144 << 5 << 1144;
    QTest::newRow("a quick write, the take imminent") << 0 << 144 << 5 << 1144;
    QTest::newRow("a slow write meets the take after next") << 4 << 144 << 156 << 1288;
    QTest::newRow("as slow, the next take later: one take") << 20 << 144 << 156 << 1144;
    QTest::newRow("a spell of slow writes: four takes") << 0 << 144 << 500 << 1576;
    QTest::newRow("what the server said is stale: held back is none") << -30 << 144 << 5 << 1144;
    QTest::newRow("a sink that says no latency: where it read") << 50 << 0 << 500 << 1000;
}

void TestOutput::anOverwriteLiesBeyondTheSinksTakes() {
    QFETCH(int, ahead);
    QFETCH(int, block);
    QFETCH(int, delivery);
    QFETCH(int, readBy);
    QCOMPARE(media::sinkReadBy(1000, ahead, block, delivery), int64_t(readBy));
}

void TestOutput::aSlowWriteIsRememberedForAWhile() {
    using media::DeliveryWatch;
    using std::chrono::microseconds;
    using std::chrono::seconds;
    const auto us = [](DeliveryWatch::Clock::duration d) {
        return double(std::chrono::duration_cast<microseconds>(d).count());
    };
    const DeliveryWatch::Clock::time_point t0{seconds(100)};
    DeliveryWatch w;
    // Untimed, it allows what one block of a 3 ms sink covers anyway.
    const auto near = [](double a, double b) { return std::abs(a - b) < 2.0; };
    QVERIFY(near(us(w.expected(t0)), 3000.0));
    w.note(microseconds(100), t0);
    QVERIFY(near(us(w.expected(t0)), 200.0));
    // A slow write holds over quick ones, and fades by half each half-life.
    w.note(microseconds(4000), t0);
    w.note(microseconds(100), t0 + seconds(1));
    QVERIFY(near(us(w.expected(t0 + seconds(1))), 8000.0 * std::exp2(-1.0 / 30)));
    QVERIFY(near(us(w.expected(t0 + DeliveryWatch::kHalfLife)), 4000.0));
    // A clock read before the last note forgets nothing.
    QVERIFY(near(us(w.expected(t0 - seconds(5))), 8000.0 * std::exp2(-1.0 / 30)));
}

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
