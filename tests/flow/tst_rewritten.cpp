// A dropped file that is rewritten or deleted before it is played: the play
// request takes the file as it now is, or refuses it with the beep and the
// slot's line; it never plays the new bytes as the old format.
#include "flowfixture.h"
#include "media/api.h"
#include "recordingoutput.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>

class TestRewritten : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void playAfterChange_data() {
        QTest::addColumn<QStringList>("encode"); // of the new a.wav; "delete" or "text" instead
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("seconds"); // the new length; 0 when it must be refused
        QTest::addColumn<int>("request");    // 1 A, 3 X (which is B)
        const QStringList s16{"-c:a", "pcm_s16le"};
        QTest::newRow("32-bit float") << QStringList{"-c:a", "pcm_f32le"} << 44100 << 0.5 << 1;
        QTest::newRow("24-bit") << QStringList{"-c:a", "pcm_s24le"} << 44100 << 0.5 << 1;
        QTest::newRow("8 kHz") << s16 << 8000 << 0.5 << 1;
        QTest::newRow("mono") << QStringList{"-ac", "1", "-c:a", "pcm_s16le"} << 44100 << 0.5 << 1;
        QTest::newRow("longer than B") << s16 << 44100 << 3.0 << 1;
        QTest::newRow("mp3 under the wav name") << QStringList{"-f", "mp3"} << 44100 << 0.5 << 1;
        QTest::newRow("played as X") << QStringList{"-c:a", "pcm_f32le"} << 44100 << 0.5 << 3;
        QTest::newRow("deleted") << QStringList{"delete"} << 0 << 0.0 << 1;
        QTest::newRow("no longer sound") << QStringList{"text"} << 0 << 0.0 << 1;
        // What a copy broken off, or a disk that filled up, leaves.
        QTest::newRow("cut to 100 bytes") << QStringList{"cut"} << 0 << 0.0 << 1;
        // X is B here; the refusal must look the same as for A's own key.
        QTest::newRow("deleted, X requested") << QStringList{"delete"} << 0 << 0.0 << 3;
    }
    void playAfterChange() {
        QFETCH(QStringList, encode);
        QFETCH(int, rate);
        QFETCH(double, seconds);
        QFETCH(int, request);

        const QString a = dir_.filePath(QStringLiteral("%1 a.wav").arg(QTest::currentDataTag()));
        const QString b = dir_.filePath("b.mp3");
        QVERIFY(flow::makeTone(a, 440, 0.5));
        if (!QFile::exists(b))
            QVERIFY(flow::makeTone(b, 660, 1.5));
        flow::Window w;
        w.nextR = 0.9; // X is B
        QVERIFY(w.dropFiles({a, b}));
        QCOMPARE(w->xvalue, 2);
        const auto before = w->FileA;
        const QString names = w->NameText;
        w->PlayFile(1);
        w.advance(0.1);
        w->MoviePlayer1->stop();
        w.advance(0.05); // its fade out

        // Rewritten in place, as an export under the same name does.
        if (encode == QStringList{"delete"})
            QVERIFY(QFile::remove(a));
        else if (encode == QStringList{"text"})
            QVERIFY(flow::makeFake(a));
        else if (encode == QStringList{"cut"})
            QVERIFY(QFile::resize(a, 100));
        else
            QVERIFY(flow::ffmpeg(
                QStringList{
                    "-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate)} +
                encode + QStringList{a}));

        w.beeps = 0;
        w.output->takeRecording();
        w->PlayFile(request);
        QVERIFY(w.settle()); // the changed file is opened again off the window's thread
        w.advance(0.3);
        const std::vector<float> heard = w.output->takeRecording();
        QCOMPARE(w->status, 1);
        if (seconds == 0) {
            QCOMPARE(w.beeps, 1);
            QCOMPARE(w->StaticText1->text(),
                     names + "file '" + QFileInfo(a).fileName() + "' not valid!\rplease try again");
            QVERIFY(!w->MoviePlayer1->isPlaying());
            QCOMPARE(w->FileA, before); // the test state stays as it was
            QVERIFY(std::all_of(heard.begin(), heard.end(), [](float x) { return x == 0; }));
            return;
        }
        QCOMPARE(w.beeps, 0);
        QCOMPARE(w->StaticText1->text(), names);
        QVERIFY(w->FileA != before);
        QCOMPARE(w->MoviePlayer1->movie(), request == 3 ? w->FileB : w->FileA);
        QVERIFY(std::abs(w->FileA->duration() - seconds) < 0.06);
        QCOMPARE(w->MoviePlayer1->scale(), std::max(seconds, w->FileB->duration()));
        // The tone at its level (the sine source makes 1/8 of full scale),
        // not the new bytes read as the old format.
        QVERIFY(!heard.empty());
        const float peak = std::abs(*std::max_element(
            heard.begin(), heard.end(), [](float x, float y) { return std::abs(x) < std::abs(y); }));
        QVERIFY2(peak > 0.1f && peak < 0.14f, qPrintable(QString::number(peak)));
        // At its pitch: A's 440 Hz crosses zero 880 times a second, B's 660 Hz 1320 times.
        const double expected = request == 3 ? 1320 : 880;
        int crossings = 0;
        for (size_t i = 2; i < heard.size(); i += 2)
            crossings += (heard[i - 2] < 0) != (heard[i] < 0);
        const double heardFor = double(heard.size() / 2) / media::Playout::kRate;
        QVERIFY2(std::abs(crossings / heardFor - expected) < 30,
                 qPrintable(QString::number(crossings / heardFor)));
    }
};

QTEST_MAIN(TestRewritten)
#include "tst_rewritten.moc"
