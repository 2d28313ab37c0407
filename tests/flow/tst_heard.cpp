// End to end with real sound: files dropped on the window, played by key
// through the private sound server, and heard on its monitor.
#include "flowfixture.h"
#include "monitorrecorder.h"

#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kWindow = kRate / 50; // 20 ms per judgement
const int kTones[] = {330, 440, 660, 990};

double goertzel(const int16_t* x, int n, double hz) {
    const double w = 2.0 * M_PI * hz / kRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// What each 20 ms of the recording holds: 0 for silence, else the strongest
// of the four tones.
std::vector<int> tonesHeard(const std::vector<int16_t>& pcm) {
    const int16_t* x = pcm.data();
    const int frames = int(pcm.size());
    std::vector<int> heard;
    for (int at = 0; at + kWindow <= frames; at += kWindow) {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i)
            energy += double(x[at + i]) * x[at + i];
        if (std::sqrt(energy / kWindow) < 200) {
            heard.push_back(0);
            continue;
        }
        int best = 0;
        double bestPower = -1;
        for (int hz : kTones) {
            const double p = goertzel(x + at, kWindow, hz);
            if (p > bestPower) {
                bestPower = p;
                best = hz;
            }
        }
        heard.push_back(best);
    }
    return heard;
}

// The tones in order, each that lasted at least 60 ms; the switches between
// them (fades, mixed windows) fall out. Returns the runs as "tone:windows".
QStringList runs(const std::vector<int>& heard) {
    QStringList out;
    size_t i = 0;
    while (i < heard.size()) {
        size_t j = i;
        while (j < heard.size() && heard[j] == heard[i])
            ++j;
        if (j - i >= 3 && !(out.isEmpty() && heard[i] == 0)) {
            const QString tone = QString::number(heard[i]);
            if (!out.isEmpty() && out.last().section(':', 0, 0) == tone)
                out.last() = tone + ':' + QString::number(out.last().section(':', 1).toInt() + int(j - i));
            else
                out << tone + ':' + QString::number(j - i);
        }
        i = j;
    }
    return out;
}

} // namespace

class TestHeard : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString a_, b_;

    static bool twoTones(const QString& path, int first, int second) {
        const auto sine = [](int hz, double s) {
            return QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(hz).arg(s);
        };
        return flow::ffmpeg({"-f", "lavfi", "-i", sine(first, 0.4), "-f", "lavfi", "-i", sine(second, 1.6),
                             "-filter_complex", "[0:a][1:a]concat=n=2:v=0:a=1", path});
    }

private slots:
    void initTestCase() {
        if (qgetenv("SONIVARA_TEST_PULSE") != "1")
            QSKIP("needs the private sound server (tests/with-pulse.sh)");
        QVERIFY(dir_.isValid());
        // Each file opens with a tone of its own and goes on with another, so
        // a play that does not start at the beginning is heard as such.
        a_ = dir_.filePath("a.wav");
        b_ = dir_.filePath("b.mp3");
        QVERIFY(twoTones(a_, 440, 330));
        QVERIFY(twoTones(b_, 660, 990));
    }

    void playAndVote_data() {
        QTest::addColumn<double>("r");
        QTest::addColumn<QString>("x");
        QTest::newRow("X is A") << 0.0 << "440:330";
        QTest::newRow("X is B") << 0.9 << "660:990";
    }
    void playAndVote() {
        QFETCH(double, r);
        QFETCH(QString, x);

        flow::Window w(flow::Window::Sound::Device);
        w.nextR = r;
        QVERIFY(w.dropFiles({a_, b_}));
        QCOMPARE(w->xvalue, x.startsWith("440") ? 1 : 2);

        soundtest::MonitorRecorder rec;
        QString err;
        QVERIFY2(rec.start(&err), qPrintable(err));
        rec.take();
        QElapsedTimer recording;
        recording.start();

        for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_X}) {
            QTest::keyClick(w.w.get(), key);
            QTest::qWait(700);
        }
        QTest::keyClick(w.w.get(), Qt::Key_Less);
        QVERIFY(w->voted);
        QTest::qWait(700);
        // The monitor hands the sink's sound over late on a busy machine:
        // what was played up to now must all be in before it is judged.
        const qint64 due = recording.elapsed() * kRate / 1000 - kWindow;
        QTRY_VERIFY_WITH_TIMEOUT(qint64(rec.samples().size()) >= due, 5000);
        QVERIFY2(rec.failure().isEmpty(), qPrintable(rec.failure()));
        const QStringList heard = runs(tonesHeard(rec.take()));
        QStringList tones;
        for (const QString& run : heard)
            tones << run.section(':', 0, 0);
        QCOMPARE(tones.join(':'), "440:330:660:990:" + x + ":0");
        // Each play opens with the whole 400 ms of its file's first tone.
        for (int i : {0, 2, 4})
            QVERIFY2(heard[i].section(':', 1).toInt() >= 18, qPrintable(heard.join(' ')));
        // After the vote: silence to the end, well over half a second of it.
        QVERIFY2(heard.last().section(':', 1).toInt() >= 25, qPrintable(heard.join(' ')));
    }
};

QTEST_MAIN(TestHeard)
#include "tst_heard.moc"
