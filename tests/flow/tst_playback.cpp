#include "core/timeformat.h"
#include "flowfixture.h"
#include "media/api.h"
#include "media/decoder.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <utility>
#include <vector>

class TestPlayback : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString a_, b_;

    void load(flow::Window& w) { QVERIFY(w.dropFiles({a_, b_})); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        a_ = dir_.filePath("a.wav");
        b_ = dir_.filePath("b.mp3");
        QVERIFY(flow::makeTone(a_, 440, 0.5));
        QVERIFY(flow::makeTone(b_, 660, 1.5));
    }

    // One request: which movie the player gets and which button is marked, a
    // row for each way the window applies the plan; which movie a sound
    // stands for is the planner's table.
    void request_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("before"); // a request made first, 0 for none
        QTest::addColumn<int>("xvalue");
        QTest::addColumn<int>("n");
        QTest::addColumn<char>("movie"); // 'A', 'B', or '-' for none
        QTest::addColumn<char>("mark");
        QTest::newRow("A") << true << 0 << 2 << 1 << 'A' << 'A';
        // The mark goes on X, never on the sound behind it.
        QTest::newRow("X is B") << true << 0 << 2 << 3 << 'B' << 'X';
        QTest::newRow("B after A starts B from its beginning") << true << 1 << 1 << 2 << 'B' << 'B';
        QTest::newRow("X before any draw keeps the movie") << true << 2 << 0 << 3 << 'B' << 'X';
        QTest::newRow("A, nothing loaded") << false << 0 << 0 << 1 << '-' << 'A';
        QTest::newRow("unknown sound marks nothing") << true << 0 << 1 << 4 << '-' << '-';
    }
    void request() {
        QFETCH(bool, loaded);
        QFETCH(int, before);
        QFETCH(int, xvalue);
        QFETCH(int, n);
        QFETCH(char, movie);
        QFETCH(char, mark);

        flow::Window w;
        if (loaded)
            load(w);
        if (before)
            w->PlayFile(before);
        w.advance(0.3); // the request must start from the beginning anyway
        w->xvalue = xvalue;
        w->guess = true;
        w->ErrorText = "Don't guess!";
        w->StaticText1->setText(w->NameText + w->ErrorText);

        w->PlayFile(n);

        const auto held = w->MoviePlayer1->movie();
        QCOMPARE(held ? (held == w->FileA ? 'A' : held == w->FileB ? 'B' : '?') : '-', movie);
        QCOMPARE(w.mark(), mark);
        QVERIFY(w.marks() <= 1);
        QCOMPARE(w->guess, n != 3);
        QCOMPARE(w->status, 1);
        QCOMPARE(w->StaticText1->text(), w->NameText);
        QCOMPARE(w->MoviePlayer1->position(), 0.0);
        QCOMPARE(w->MoviePlayer1->isPlaying(), bool(held));
        QCOMPARE(w->Timer1->isActive(), bool(held));
    }

    // The first request after a vote opens the next trial, and clears a full
    // score when "auto Reset" is ticked: a row for each step the window takes
    // (when a score counts as full is the planner's table).
    void nextTrial_data() {
        QTest::addColumn<bool>("voted");
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<bool>("autoReset");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("new trial, full score cleared") << true << 20 << 3 << true << true;
        QTest::newRow("new trial, score kept") << true << 20 << 0 << false << false;
        QTest::newRow("no new trial") << false << 20 << 0 << true << false;
    }
    void nextTrial() {
        QFETCH(bool, voted);
        QFETCH(int, correct);
        QFETCH(int, wrong);
        QFETCH(bool, autoReset);
        QFETCH(bool, cleared);

        flow::Window w;
        load(w);
        w->PlayFile(3);
        w->BevelButton1->click(); // judged
        QVERIFY(w->voted);
        w->voted = voted;
        w->CheckBox1->setChecked(autoReset);
        w->ProgressBar1->setValue(correct);
        w->ProgressBar2->setValue(wrong);
        w.nextR = 0.9; // X becomes B whatever it was
        const int xBefore = w->xvalue;

        w->PlayFile(1);

        QCOMPARE(w->ProgressBar1->value(), cleared ? 0 : correct);
        QCOMPARE(w->ProgressBar2->value(), cleared ? 0 : wrong);
        QCOMPARE(w->xvalue, voted ? 2 : xBefore);
        QCOMPARE(w->guess, voted); // a new trial waits for X to be heard
        QVERIFY(!w->voted);
        QCOMPARE(w->BevelButton1->value(), !voted);
        QCOMPARE(w->status, 1);
        QVERIFY(w->MoviePlayer1->isPlaying());
    }

    void timeLabel() {
        flow::Window w;
        load(w);
        QCOMPARE(w->Zeit->text(), QString("0:00"));
        w->PlayFile(2);
        QVERIFY(w->Timer1->isActive());
        w.advance(0.7);
        w->Timer1_Action();
        QCOMPARE(w->Zeit->text(), PlayTimeText(w->MoviePlayer1->position()));
        QCOMPARE(w->Zeit->text(), QString("0:01"));

        w->BevelButton2->click(); // a vote stops the player, and so the timer
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(w->Zeit->text(), QString("0:01"));

        w->PlayFile(1); // counts from the beginning again
        w->Timer1_Action();
        QCOMPARE(w->Zeit->text(), QString("0:00"));
        w.advance(1.0); // A ends: the player stops by itself
        QVERIFY(!w->MoviePlayer1->isPlaying());
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(w->status, 1);
    }

    // A stream of pieces at three rates (44.1 kHz stereo, 22.05 kHz mono,
    // 48 kHz stereo, as cat puts three files together) plays all of them:
    // the bar spans that, and the time label runs to its end.
    void lengthOfPiecesAtOtherRates() {
        QByteArray whole;
        for (const auto& [rate, channels] : {std::pair{44100, 2}, std::pair{22050, 1}, std::pair{48000, 2}}) {
            const QString piece = dir_.filePath(QStringLiteral("piece%1.mp3").arg(rate));
            QVERIFY(flow::ffmpeg({"-f", "lavfi", "-i",
                                  QStringLiteral("sine=frequency=440:sample_rate=%1:duration=2").arg(rate),
                                  "-ac", QString::number(channels), piece}));
            QFile f(piece);
            QVERIFY(f.open(QIODevice::ReadOnly));
            whole += f.readAll();
        }
        const QString pieces = dir_.filePath("pieces.mp3");
        QFile out(pieces);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(whole) == whole.size());
        out.close();

        flow::Window w;
        QVERIFY(w.dropFiles({pieces, b_}));
        QVERIFY(w->files);
        QVERIFY2(std::abs(w->MoviePlayer1->scale() - 6.1) < 0.1,
                 qPrintable(QString::number(w->MoviePlayer1->scale())));
        w->PlayFile(1);
        w.advance(5.6);
        w->Timer1_Action();
        QVERIFY(w->MoviePlayer1->isPlaying());
        QCOMPARE(w->Zeit->text(), QString("0:06")); // 5.6 s rounds up
        w.advance(1.0);
        QVERIFY(!w->MoviePlayer1->isPlaying());
        QVERIFY(std::abs(w->MoviePlayer1->position() - w->FileA->duration()) < 0.05);
        QVERIFY(std::abs(w->MoviePlayer1->scale() - w->FileA->duration()) < 1e-9);
    }

    // An ADTS stream whose frames in the middle keep their headers but
    // carry no sound: counting the frames, as the opening does, gives the
    // whole 20 s; only decoding finds that 3.3 s of them are lost. Once A
    // has played to its end, the bar and the time label have its true length.
    void lengthThatOnlyPlayingFinds() {
        const QString path = dir_.filePath("hollow.aac");
        QVERIFY(flow::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20", "-c:a",
                              "aac", "-b:a", "128k", "-f", "adts", path}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray data = f.readAll();
        std::vector<std::pair<qsizetype, int>> frames;
        for (qsizetype pos = 0; pos + 7 <= data.size();) {
            const auto* p = reinterpret_cast<const uint8_t*>(data.constData() + pos);
            QVERIFY(p[0] == 0xff && (p[1] & 0xf6) == 0xf0);
            const int size = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
            frames.push_back({pos, size});
            pos += size;
        }
        for (size_t i = frames.size() / 3; i < frames.size() / 2; ++i)
            data.replace(frames[i].first + 7, frames[i].second - 7,
                         QByteArray(frames[i].second - 7, char(0xff)));
        QVERIFY(f.seek(0) && f.write(data) == data.size());
        f.close();

        flow::Window w;
        QVERIFY(w.dropFiles({path, b_}));
        QVERIFY(w->files);
        const double stated = w->MoviePlayer1->scale();
        QVERIFY2(std::abs(stated - 20.04) < 0.05, qPrintable(QString::number(stated)));
        w->PlayFile(1);
        w.advance(18.0);
        QVERIFY(!w->MoviePlayer1->isPlaying());
        const double played = w->FileA->duration();
        QVERIFY2(std::abs(played - 16.7) < 0.1, qPrintable(QString::number(played)));
        QCOMPARE(w->MoviePlayer1->scale(), played);
        QVERIFY(std::abs(w->MoviePlayer1->position() - played) < 0.05);
        w->Timer1_Action();
        QCOMPARE(w->Zeit->text(), QString("0:17"));
    }

    // From a drop to the sound, the window's thread opens no decoding
    // session: the files and their beginnings are decoded on the opening's
    // thread, the rest on the output's. Every start plays from memory.
    void noDecodingOnTheWindowsThread() {
        flow::Window w;
        const int64_t before = media::Decoder::sessionsOpenedHere();
        load(w);
        for (const int n : {1, 2, 3, 1, 3})
            w->PlayFile(n);
        w.advance(0.2);
        w->PlayFile(2);
        w.advance(1.6); // B plays to its end
        QVERIFY(!w->MoviePlayer1->isPlaying());
        w->PlayFile(1);
        w.advance(0.1);
        QCOMPARE(media::Decoder::sessionsOpenedHere(), before);
    }

    // The ticks are there exactly while the player is; a change of width
    // draws them again only while the player is shown.
    void ruler() {
        flow::Window w;
        const auto width = [&](int px) {
            w->resize(px, w->height());
            QCoreApplication::processEvents();
        };
        QVERIFY(!w.rulerHasTicks());
        width(600);
        QVERIFY(!w.rulerHasTicks());
        load(w);
        QVERIFY(w.rulerHasTicks());
        w->ClearRuler();
        width(700);
        QVERIFY(w.rulerHasTicks());
        w->PushButtonC->click();
        QVERIFY(!w.rulerHasTicks());
        width(480);
        QVERIFY(!w.rulerHasTicks());
    }

    // Nothing but the sound tells X from A or B: the bar spans the longer
    // sound for all three, and the player shows no words.
    void blindness() {
        flow::Window w;
        load(w);
        QCOMPARE(w->MoviePlayer1->scale(), w->FileB->duration());
        const auto look = [&](int n) {
            w->PlayFile(n);
            w->MoviePlayer1->stop();
            w->MoviePlayer1->setPosition(0.4);
            return w->MoviePlayer1->grab().toImage();
        };
        w->xvalue = 1;
        const QImage a = look(1);
        const QImage x = look(3);
        const QImage b = look(2);
        QCOMPARE(x, a);
        QCOMPARE(b, a);
        w->xvalue = 2;
        QCOMPARE(look(3), b);
        QCOMPARE(w.mark(), 'X');

        for (QWidget* child : w->MoviePlayer1->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(child);
            const auto* button = qobject_cast<QAbstractButton*>(child);
            const QString words = (label ? label->text() : QString()) +
                                  (button ? button->text() : QString()) + child->toolTip() +
                                  child->accessibleName() + child->accessibleDescription();
            QVERIFY2(!words.contains("a.wav") && !words.contains("b.mp3") && !words.contains(':'),
                     qPrintable(words));
        }
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
