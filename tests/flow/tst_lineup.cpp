// A and B lined up through the window: a drop that completes the pair plays
// the sound whose codec put a delay in front of it from its content on, says
// so in the message label's help tag, and leaves the visible texts alone.
#include "core/drop.h"
#include "flowfixture.h"
#include "media/alignment.h"
#include "pairfixture.h"
#include "recordingoutput.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

// What the output heard, as mono.
std::vector<float> mono(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return out;
}

} // namespace

class TestLineUp : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::vector<mediatest::PairCase> pairs_;

    const mediatest::PairCase& pair(const char* name) const {
        for (const auto& p : pairs_)
            if (QString::fromLatin1(p.name) == QLatin1String(name))
                return p;
        qFatal("no pair %s", name);
    }

    // Plays sound n from its beginning for seconds and gives what was heard.
    static std::vector<float> hear(flow::Window& w, int n, double seconds) {
        w->PlayFile(n);
        w.output->takeRecording();
        w.advance(seconds);
        return mono(w.output->takeRecording());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString why;
        pairs_ = mediatest::makePairs(dir_, &why);
        QVERIFY2(!pairs_.empty(), qPrintable(why));
    }

    // Each way a pair comes in: in one drop, A first and B in a drop of its
    // own, and with the later sound as A.
    void movesTheLaterSound_data() {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("oneDrop");
        QTest::addColumn<QString>("help"); // the line the help tag gains
        QTest::newRow("B later, one drop")
            << "WAV, MP3 without header" << true << "B plays from 25.1 ms (1,105 samples), to line up with A";
        QTest::newRow("B later, two drops")
            << "WAV, ADTS" << false << "B plays from 23.2 ms (1,024 samples), to line up with A";
        QTest::newRow("A later") << "MP2, WAV" << true
                                 << "A plays from 10.9 ms (481 samples), to line up with B";
        QTest::newRow("unrelated") << "speech, music" << true << "";
        QTest::newRow("nothing to move") << "WAV, M4A" << true << "";
    }
    void movesTheLaterSound() {
        QFETCH(QString, pair);
        QFETCH(bool, oneDrop);
        QFETCH(QString, help);
        const mediatest::PairCase& p = this->pair(pair.toLatin1().constData());
        flow::Window w;
        if (oneDrop) {
            QVERIFY(w.dropFiles({p.a, p.b}));
        } else {
            QVERIFY(w.dropFiles({p.a}));
            QVERIFY(w.dropFiles({p.b}));
        }
        QVERIFY(w->files);
        const QString nameA = QFileInfo(p.a).fileName(), nameB = QFileInfo(p.b).fileName();
        QCOMPARE(w->StaticText1->text(), "A = " + nameA + "\rB = " + nameB + "\r");
        const QString tag = DisplayText(core::dropAreaHelp()) + (help.isEmpty() ? "" : "\n" + help);
        QCOMPARE(w->StaticText1->toolTip(), tag);
        QCOMPARE(w->StaticText1->accessibleDescription(), tag);
        const int64_t expectA = p.aligned && p.lagSamples < 0 ? -p.lagSamples : 0;
        const int64_t expectB = p.aligned && p.lagSamples > 0 ? p.lagSamples : 0;
        QVERIFY(std::abs(w->FileA->startSample() - expectA) <= 1);
        QVERIFY(std::abs(w->FileB->startSample() - expectB) <= 1);
        if (!p.aligned)
            return;

        // Every play of A, of B and of X lands the content on the same
        // frame, from rest and switched to while the other plays; the time
        // counts from where each play starts.
        const auto a = hear(w, 1, 1.5);
        QVERIFY(std::abs(w->MoviePlayer1->position() - 1.5) < 0.01);
        const auto b = hear(w, 2, 1.5);
        QVERIFY(std::abs(w->MoviePlayer1->position() - 1.5) < 0.01);
        w->MoviePlayer1->stop();
        w.advance(0.3);
        w->xvalue = 2;
        const auto x = hear(w, 3, 1.5);
        w->xvalue = 1;
        const auto x2 = hear(w, 3, 1.5);
        for (const auto* heard : {&b, &x, &x2}) {
            const auto m = media::alignment::measure(a, *heard, media::Playout::kRate);
            QVERIFY2(m.found && std::abs(m.lag) <= 1.0, qPrintable(QString::number(m.lag)));
        }

        // Clear forgets the shift; the tag is the area's alone.
        w->PushButtonC->click();
        QCOMPARE(w->StaticText1->toolTip(), DisplayText(core::dropAreaHelp()));
    }

    // A file rewritten since the drop is opened again before it plays, and
    // the pair is lined up afresh: the new file's own delay counts, and a
    // shift the old one needed goes.
    void reopenedFileIsMeasuredAfresh() {
        const QString b = dir_.filePath("rewritten.mp3");
        QVERIFY(QFile::copy(pair("WAV, MP3 without header").b, b));
        flow::Window w;
        QVERIFY(w.dropFiles({pair("WAV, MP3 without header").a, b}));
        QVERIFY(std::abs(w->FileB->startSample() - 1105) <= 1);
        for (const auto& [from, start] :
             {std::pair{"WAV, ADTS", 1024}, std::pair{"WAV, MP3 with header", 0}}) {
            QVERIFY(QFile::remove(b));
            QVERIFY(QFile::copy(pair(from).b, b));
            w->PlayFile(2);
            QVERIFY(w.settle());
            QVERIFY2(std::abs(w->FileB->startSample() - start) <= 1,
                     qPrintable(QString::number(w->FileB->startSample())));
            QCOMPARE(w->FileA->startSample(), 0);
            QCOMPARE(w->MoviePlayer1->movie(), w->FileB);
            QCOMPARE(w->StaticText1->toolTip().contains("B plays from"), start > 0);
        }
    }
};

QTEST_MAIN(TestLineUp)
#include "tst_lineup.moc"
