// The analysis the real-sound tests judge the sink's monitor by, on
// recordings made up here, where every frame is known: which silences are
// forgiven as the server's (only those the control shows), that a frame
// played twice or lost is never forgiven, how a play's start is judged, and
// that the measures of a converted sine read what they should.
#include "soundanalysis.h"

#include <QTest>
#include <cmath>

using namespace soundtest;

namespace {

constexpr int kRate = 48000;

// Noise at 16 bits on both channels, never sixteen zeros in a row.
std::vector<float> noiseFrames(int64_t frames, uint32_t seed) {
    const std::vector<int32_t> n = noise(frames * 2, 16, seed);
    std::vector<float> out(n.size());
    for (size_t i = 0; i < n.size(); ++i)
        out[i] = float(toFloat(n[i], 16));
    return out;
}

// A control tone that never reaches zero, one sample a frame.
Control steadyControl(int64_t frames) {
    Control c;
    c.samples.resize(size_t(frames));
    for (int64_t i = 0; i < frames; ++i)
        c.samples[size_t(i)] = float(0.3 + 0.1 * std::sin(2 * kPi * 700 * double(i) / kRate));
    return c;
}

void silence(Control& c, int64_t from, int64_t to) {
    std::fill(c.samples.begin() + ptrdiff_t(from), c.samples.begin() + ptrdiff_t(to), 0.0f);
}

} // namespace

class TestRecordings : public QObject {
    Q_OBJECT

private slots:
    // A sound of 4096 frames recorded from frame 300 on, changed at its
    // frame 2000 as each row says, with a control beside it (or none).
    void silencesForgivenOnEvidenceOnly_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("length");      // frames the change is long
        QTest::addColumn<QString>("control"); // "playing", "silent", "half", "late", "none"
        QTest::addColumn<bool>("forgiven");   // the walk finds no difference
        QTest::addRow("the server's silence, the sound held back") << "insert" << 256 << "silent" << true;
        QTest::addRow("the server's silence, the sound further on") << "replace" << 256 << "silent" << true;
        QTest::addRow("the server's short silence") << "insert" << 16 << "silent" << true;
        QTest::addRow("our silence of 16 frames, held back") << "insert" << 16 << "playing" << false;
        QTest::addRow("our silence of 256 frames, held back") << "insert" << 256 << "playing" << false;
        QTest::addRow("our silence of 16 frames over the sound") << "replace" << 16 << "playing" << false;
        QTest::addRow("our silence of 256 frames over the sound") << "replace" << 256 << "playing" << false;
        QTest::addRow("the control silent over half of it") << "insert" << 256 << "half" << false;
        QTest::addRow("a control that had not begun") << "insert" << 256 << "late" << false;
        QTest::addRow("no control, as on PulseAudio") << "insert" << 256 << "none" << false;
        QTest::addRow("the server's silence, then more lost than it stands for")
            << "lose more" << 256 << "silent" << false;
        QTest::addRow("fewer than sixteen frames") << "insert" << 15 << "silent" << false;
        QTest::addRow("a frame played twice") << "repeat" << 1 << "playing" << false;
        QTest::addRow("a frame played twice beside the server's silence")
            << "repeat" << 1 << "silent" << false;
        QTest::addRow("a frame lost") << "drop" << 1 << "playing" << false;
        QTest::addRow("a frame lost beside the server's silence") << "drop" << 1 << "silent" << false;
        QTest::addRow("unchanged") << "none" << 0 << "playing" << true;
    }
    void silencesForgivenOnEvidenceOnly() {
        QFETCH(QString, change);
        QFETCH(int, length);
        QFETCH(QString, control);
        QFETCH(bool, forgiven);
        constexpr int64_t kFrames = 4096, kLead = 300, kAt = 2000;
        const std::vector<float> sound = noiseFrames(kFrames, 7);
        std::vector<float> rec(size_t(kLead) * 2, 0.0f);
        const auto append = [&](int64_t from, int64_t to) {
            rec.insert(rec.end(), sound.begin() + ptrdiff_t(from * 2), sound.begin() + ptrdiff_t(to * 2));
        };
        append(0, kAt);
        const int64_t silentFrom = int64_t(rec.size() / 2);
        if (change == "insert") {
            rec.resize(rec.size() + size_t(length) * 2, 0.0f);
            append(kAt, kFrames);
        } else if (change == "replace") {
            rec.resize(rec.size() + size_t(length) * 2, 0.0f);
            append(kAt + length, kFrames);
        } else if (change == "lose more") {
            rec.resize(rec.size() + size_t(length) * 2, 0.0f);
            append(kAt + length + 100, kFrames);
        } else if (change == "repeat") {
            append(kAt - 1, kFrames);
        } else if (change == "drop") {
            append(kAt + 1, kFrames);
        } else {
            append(kAt, kFrames);
        }
        const int64_t recorded = int64_t(rec.size() / 2) + 1000;
        rec.resize(size_t(recorded) * 2, 0.0f);

        Control evidence = steadyControl(recorded);
        // A silence of the server's: the control silent over the same frames
        // (for a frame repeated or lost, a silence of 256 just after it).
        const int64_t gap = change == "repeat" || change == "drop" ? 256 : length;
        const int64_t serverFrom = change == "repeat" || change == "drop" ? silentFrom + 10 : silentFrom;
        if (control == "silent")
            silence(evidence, serverFrom, serverFrom + gap);
        else if (control == "half")
            silence(evidence, silentFrom, silentFrom + gap / 2);
        else if (control == "late")
            silence(evidence, 0, silentFrom + gap);
        else if (control == "none")
            evidence = Control{};
        if ((change == "repeat" || change == "drop") && control == "silent") {
            // The sound silent there too, as the server would leave it.
            for (int64_t i = serverFrom; i < serverFrom + gap; ++i)
                rec[size_t(i) * 2] = rec[size_t(i) * 2 + 1] = 0.0f;
        }

        for (int c = 0; c < 2; ++c) {
            const auto want = [&](int64_t j) { return sound[size_t(j) * 2 + size_t(c)]; };
            const Walk w = walk(rec, c, want, 1, kFrames, kLead, evidence);
            QVERIFY2((w.differ == 0) == forgiven,
                     qPrintable(QStringLiteral("channel %1: %2 frames differ, the first at %3; %4 silences "
                                               "stepped over")
                                    .arg(c)
                                    .arg(w.differ)
                                    .arg(w.firstDiffer)
                                    .arg(w.silences)));
            if (forgiven && change != "none") {
                QCOMPARE(w.silences, int64_t(1));
                QCOMPARE(w.silent, int64_t(length));
            }
            // Whatever else differs, the silence the control shows is the server's.
            QCOMPARE(serverSilenceIn(rec, c, kLead, kLead + kFrames, evidence),
                     control == "silent" && gap >= kServerSilence);
        }
    }

    // A play whose first cycle the server dropped (the recording's cycle
    // grid, the control silent over it too) is whole; the same frames
    // missing with the control playing are ours, and cut the play.
    void silenceBeforeAPlaysFirstFrame_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("whole");
        QTest::newRow("the server's: the control silent too") << "silent" << true;
        QTest::newRow("ours: the control playing") << "playing" << false;
        QTest::newRow("no control") << "none" << false;
    }
    void silenceBeforeAPlaysFirstFrame() {
        QFETCH(QString, control);
        QFETCH(bool, whole);
        constexpr int64_t kPlayAt = 16 * kCycle, kPlay = kRate / 2;
        const std::vector<float> sound = noiseFrames(kPlay, 9);
        std::vector<float> expected[2];
        for (int64_t j = 0; j < kPlay; ++j)
            expected[0].push_back(sound[size_t(j) * 2]);
        const int64_t fade = kRate / 200;
        const int64_t recorded = kPlayAt + kPlay + kRate / 10;
        std::vector<float> rec(size_t(recorded) * 2, 0.0f);
        // The play's first cycle is lost; the rest lies where it would have.
        for (int64_t j = kCycle; j < kPlay; ++j)
            rec[size_t(kPlayAt + j) * 2] =
                j < fade ? expected[0][size_t(j)] * float(j) / float(fade) : expected[0][size_t(j)];
        Control evidence = steadyControl(recorded);
        if (control == "silent")
            silence(evidence, kPlayAt, kPlayAt + kCycle);
        else if (control == "none")
            evidence = Control{};

        const Starts s = judgeStarts(rec, expected, kRate, evidence, 0);
        QCOMPARE(s.plays, 1);
        QVERIFY2((s.whole == 1) == whole, qPrintable(s.summary()));
        if (whole)
            QVERIFY(s.serverDrops > 0);
    }

    // Where a play ends: a silence inside it that the control shows is the
    // server's and goes on; one the control does not show ends it.
    void endOfSoundGoesOnOverTheServersSilence() {
        const std::vector<float> sound = noiseFrames(8000, 3);
        std::vector<float> rec(sound);
        for (int64_t i = 3000; i < 3512; ++i)
            rec[size_t(i) * 2] = rec[size_t(i) * 2 + 1] = 0.0f;
        rec.resize(rec.size() + 4000, 0.0f);
        Control evidence = steadyControl(int64_t(rec.size() / 2));
        QCOMPARE(endOfSound(rec, 0, 0, evidence), int64_t(3000));
        silence(evidence, 3000, 3512);
        QCOMPARE(endOfSound(rec, 0, 0, evidence), int64_t(8000));
        QCOMPARE(endOfSound(rec, 0, 0, Control{}), int64_t(3000));
    }

    // A stretch of a sound is found where it lies, and nowhere when it is
    // not there; a failure's account names where it went.
    void locateFindsTheStretch() {
        const std::vector<float> sound = noiseFrames(4000, 5);
        std::vector<float> mono;
        for (size_t i = 0; i < sound.size(); i += 2)
            mono.push_back(sound[i]);
        std::vector<float> rec(size_t(1234) * 2, 0.0f);
        rec.insert(rec.end(), sound.begin(), sound.end());
        QCOMPARE(locate(rec, 0, sound, 2, 0, 500, 256, 1200, 100), int64_t(1234));
        QCOMPARE(locate(rec, 0, mono, 1, 0, 500, 256, 1200, 100), int64_t(1234));
        QCOMPARE(locate(rec, 1, sound, 2, 0, 500, 256, 1200, 100), int64_t(-1)); // the other channel
        QCOMPARE(locate(rec, 0, sound, 2, 0, 500, 256, 1000, 100), int64_t(-1)); // out of reach
        QVERIFY(whereItWent(rec, 0, mono, 1, 0, 500, 128, 1300, 6000, kRate)
                    .contains(QStringLiteral("as if it began -66 frames after the onset")));
        QCOMPARE(firstSound(rec, 0), int64_t(1234) + (sound[0] == 0.0f ? 1 : 0));
    }

    // The measures of a converted sine: a fit reads a sine's amplitude and
    // leaves the rest as the residual; the spectrum finds the loudest
    // component at its level and frequency.
    void sineMeasures() {
        std::vector<double> x(16384);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5 * std::sin(2 * kPi * 1000 * double(i) / kRate + 0.3) + 0.01 +
                   0.0005 * std::sin(2 * kPi * 3000 * double(i) / kRate);
        const SineFit fit = fitSine(x, 1000, kRate);
        QVERIFY(std::abs(fit.amplitude - 0.5) < 1e-6);
        QVERIFY(std::abs(rms(fit.residual) - 0.0005 / std::sqrt(2.0)) < 1e-6);
        const auto [db, hz] = loudestComponent(fit.residual, kRate);
        QVERIFY2(std::abs(db - 20 * std::log10(0.0005)) < 0.5, qPrintable(QString::number(db)));
        QVERIFY2(std::abs(hz - 3000) <= double(kRate) / 16384, qPrintable(QString::number(hz)));
    }
};

QTEST_MAIN(TestRecordings)
#include "tst_recordings.moc"
