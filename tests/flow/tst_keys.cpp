#include "flowfixture.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestKeys : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString a_, b_;

    void load(flow::Window& w) { QVERIFY(w.dropFiles({a_, b_})); }

    static QWidget* control(Fenster1* w, const QString& name) {
        return name.isEmpty() ? static_cast<QWidget*>(w) : w->findChild<QWidget*>(name);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        a_ = dir_.filePath("a.wav");
        b_ = dir_.filePath("b.wav");
        QVERIFY(flow::makeTone(a_, 440, 0.5));
        QVERIFY(flow::makeTone(b_, 660, 0.5));
    }

    // Every key acts for the whole window whichever control has the focus,
    // and then goes on to the focused control as the desktop handles it
    // there (space ticks the check box), except that space never presses a
    // focused push button; a row for each way a
    // key reaches the window (what a key means is the planner's table). The trial is open, X
    // not yet heard; the outcome is told as mark, status, score and files.
    void keys_data() {
        QTest::addColumn<QString>("focus"); // empty: the window itself
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const auto row = [](const char* name, const char* focus, Qt::Key key, const char* text, int mods,
                            const char* outcome) {
            QTest::newRow(name) << QString(focus) << int(key) << QString(text) << mods << QString(outcome);
        };
        // outcome: mark, status, correct:false, files
        row("space plays", "PushButtonB", Qt::Key_Space, " ", none, "- 1 0:0 1");
        row("space on the check box", "CheckBox1", Qt::Key_Space, " ", none, "- 1 0:0 1");
        row("a", "PushButtonB", Qt::Key_A, "a", none, "A 1 0:0 1");
        row("a on Play A", "PushButtonA", Qt::Key_A, "a", none, "A 1 0:0 1");
        row("b", "PushButtonA", Qt::Key_B, "b", none, "B 1 0:0 1");
        row("x", "", Qt::Key_X, "x", none, "X 1 0:0 1");
        row("upper-case A acts like a", "PushButtonX", Qt::Key_A, "A", shift, "A 1 0:0 1");
        row("c", "PushButtonA", Qt::Key_C, "c", none, "- 0 0:0 0");
        row("< guesses for A", "PushButtonB", Qt::Key_Less, "<", shift, "- 3 0:1 1");
        row("right arrow", "PushButtonA", Qt::Key_Right, "", none, "- 3 0:1 1");
        row("ctrl+a is a shortcut", "PushButtonB", Qt::Key_A, "a", int(Qt::ControlModifier), "- 0 0:0 1");
        row("alt+x is a shortcut", "", Qt::Key_X, "x", int(Qt::AltModifier), "- 0 0:0 1");
        row("other letter", "PushButtonA", Qt::Key_D, "d", none, "- 0 0:0 1");
    }
    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);

        flow::Window w;
        load(w);
        QWidget* target = control(w.w.get(), focus);
        QVERIFY(target);
        target->setFocus();
        auto* focusedButton = qobject_cast<QAbstractButton*>(target);
        QSignalSpy clicked(focusedButton ? focusedButton : w->PushButtonR, &QAbstractButton::clicked);
        const bool checked = w->CheckBox1->isChecked();

        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));

        const QString seen = QStringLiteral("%1 %2 %3:%4 %5")
                                 .arg(w.mark())
                                 .arg(w->status)
                                 .arg(w->ProgressBar1->value())
                                 .arg(w->ProgressBar2->value())
                                 .arg(int(w->files));
        QCOMPARE(seen, outcome);
        // The key presses its own button once, and space ticks the focused
        // check box; a focused button is never pressed by accident.
        const bool ticks = focus == "CheckBox1" && key == Qt::Key_Space;
        QCOMPARE(w->CheckBox1->isChecked(), ticks ? !checked : checked);
        QCOMPARE(clicked.count(), (focus == "PushButtonA" && key == Qt::Key_A) || ticks ? 1 : 0);
    }

    void resetKey() {
        flow::Window w;
        load(w);
        w->ProgressBar1->setValue(4);
        w->ProgressBar2->setValue(2);
        QTest::keyClick(w->PushButtonA, Qt::Key_R);
        QCOMPARE(w->ProgressBar1->value() + w->ProgressBar2->value(), 0);
    }

    // A vote key votes once, only in an open trial.
    void vote_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("voted");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("votes");
        QTest::newRow("open trial, <") << true << false << int(Qt::Key_Less) << 1;
        QTest::newRow("open trial, right arrow") << true << false << int(Qt::Key_Right) << 1;
        QTest::newRow("judged") << true << true << int(Qt::Key_Less) << 0;
    }
    void vote() {
        QFETCH(bool, loaded);
        QFETCH(bool, voted);
        QFETCH(int, key);
        QFETCH(int, votes);

        flow::Window w;
        if (loaded)
            load(w);
        w->PlayFile(3); // heard X: the vote is judged, not a guess
        w->voted = voted;
        const bool forA = key == Qt::Key_Less || key == Qt::Key_Left;
        BevelButton* mine = forA ? w->BevelButton1 : w->BevelButton2;
        BevelButton* other = forA ? w->BevelButton2 : w->BevelButton1;

        QTest::keyClick(w.w.get(), Qt::Key(key));
        QTest::keyClick(w.w.get(), Qt::Key(key)); // a second press is ignored

        QCOMPARE(w->ProgressBar1->value() + w->ProgressBar2->value(), votes);
        if (votes) {
            QVERIFY(w->voted && !w->guess);
            QCOMPARE(w->status, (forA ? 1 : 2) == w->xvalue ? 1 : 2);
            QVERIFY(mine->value() && !other->isEnabled());
            QCOMPARE(w->MoviePlayer1->isPlaying(), false);
            QCOMPARE(w.marks(), 0);
        }
    }

    // Space starts and stops on the word of status alone, not on what the
    // player does, and goes nowhere near a request: no mark, no new trial.
    void space_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("playsAfter");
        QTest::newRow("playing, 1") << 1 << true << 0 << false;
        QTest::newRow("ended, 1: only resets") << 1 << false << 0 << false;
        QTest::newRow("stopped, 0") << 0 << false << 1 << true;
        QTest::newRow("0 while playing") << 0 << true << 1 << true;
    }
    void space() {
        QFETCH(int, status);
        QFETCH(bool, playing);
        QFETCH(int, after);
        QFETCH(bool, playsAfter);

        flow::Window w;
        load(w);
        w->PlayFile(2);
        w.advance(0.2);
        if (!playing)
            w->MoviePlayer1->stop();
        const double position = w->MoviePlayer1->position();
        w->BevelButton1->setValue(true);
        w->voted = true; // a judged trial stays judged
        w->status = status;
        w->PushButtonB->setDefault(false);

        w->KeyDown(" ");

        QCOMPARE(w->status, after);
        QCOMPARE(w->MoviePlayer1->isPlaying(), playsAfter);
        QCOMPARE(w->MoviePlayer1->position(), position); // from where it stood
        QVERIFY(w->voted);
        QCOMPARE(w.marks(), 0);
        QCOMPARE(w->MoviePlayer1->movie(), w->FileB);
    }

    void spaceWithoutMovie() {
        flow::Window w;
        load(w); // a drop gives the player no movie
        QTest::keyClick(w.w.get(), Qt::Key_Space);
        QCOMPARE(w->status, 1);
        QVERIFY(!w->MoviePlayer1->isPlaying());
        QTest::keyClick(w.w.get(), Qt::Key_Space);
        QCOMPARE(w->status, 0);
    }

    // Keys typed into another window are that window's.
    void otherWindowKeepsItsKeys() {
        flow::Window w;
        load(w);
        QLineEdit other;
        other.show();
        QTest::keyClicks(&other, "a x<");
        QCOMPARE(other.text(), QString("a x<"));
        QCOMPARE(w.mark(), '-');
        QCOMPARE(w->ProgressBar2->value(), 0);
    }

    // Keys typed on the window as the window system delivers them, to
    // whichever control has the focus. Return and Enter press the play button
    // that holds the default mark, as a dialog's default button, so that
    // the sound last asked for plays again; with no mark (after a vote) they
    // do nothing. Steps: a b x play, < votes, R Return, E Enter; the outcome
    // counts the clicks on Play A, B and X and the votes.
    void returnPressesTheMarkedButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("clicks");
        const auto row = [](const char* name, const char* focus, const char* steps, const char* clicks) {
            QTest::newRow(name) << QString(focus) << QString(steps) << QString(clicks);
        };
        row("a, Return", "PushButtonA", "aR", "200 0");
        row("x, Return plays X again", "PushButtonA", "xR", "002 0");
        row("x, Enter, on the check box", "CheckBox1", "xE", "002 0");
        row("b, Return twice, from Clear", "PushButtonC", "bRR", "030 0");
        row("after a vote: nothing", "PushButtonX", "x<R", "001 1");
        row("nothing asked for yet: nothing", "PushButtonA", "R", "000 0");
    }
    void returnPressesTheMarkedButton() {
        QFETCH(QString, focus);
        QFETCH(QString, steps);
        QFETCH(QString, clicks);
        flow::Window w;
        load(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
        w->findChild<QWidget*>(focus)->setFocus();
        QCOMPARE(QApplication::focusWidget(), w->findChild<QWidget*>(focus));
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (QAbstractButton* b : {w->PushButtonA, w->PushButtonB, w->PushButtonX})
            spies << std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked);
        QWindow* window = w->windowHandle();
        for (QChar step : steps) {
            switch (step.toLatin1()) {
            case 'R':
                QTest::keyClick(window, Qt::Key_Return);
                break;
            case 'E':
                QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
                break;
            case '<':
                QTest::keyClick(window, Qt::Key_Less, Qt::ShiftModifier);
                break;
            default:
                QTest::keyClick(window, Qt::Key(Qt::Key_A + step.toLatin1() - 'a'));
            }
            QCoreApplication::processEvents();
        }
        QString seen;
        for (const auto& spy : spies)
            seen += QString::number(spy->count());
        seen += QStringLiteral(" %1").arg(w->ProgressBar1->value() + w->ProgressBar2->value());
        QCOMPARE(seen, clicks);
    }

    // Space on the focused "auto Reset", typed on the window: the window
    // starts or stops the player first, then the check box changes, as
    // space changes a focused check box anywhere on the desktop.
    void spaceTicksTheFocusedCheckBox() {
        flow::Window w;
        load(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
        w->CheckBox1->setFocus();
        QCOMPARE(QApplication::focusWidget(), w->CheckBox1);
        QList<int> statusWhenTicked;
        connect(w->CheckBox1, &QCheckBox::toggled, this, [&] { statusWhenTicked << w->status; });

        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        QCOMPARE(statusWhenTicked, QList<int>{1}); // the window had acted
        QVERIFY(!w->CheckBox1->isChecked());
        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        QCOMPARE(statusWhenTicked, (QList<int>{1, 0}));
        QVERIFY(w->CheckBox1->isChecked());
    }

    // A key, pressed and released on a focused button, acts once for the
    // window: its own button is clicked once, the player starts at most once,
    // a vote counts once, and the focused button is not pressed as well.
    void keyActsOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("acts"); // clicks on A B X R C, then starts of the player, then votes
        const auto row = [](const char* name, Qt::Key key, const char* text, const char* acts) {
            QTest::newRow(name) << int(key) << QString(text) << QString(acts);
        };
        row("space", Qt::Key_Space, " ", "00000 1 0");
        row("a", Qt::Key_A, "a", "10000 1 0");
        row("b", Qt::Key_B, "b", "01000 1 0");
        row("x", Qt::Key_X, "x", "00100 1 0");
        row("r", Qt::Key_R, "r", "00010 0 0");
        row("c", Qt::Key_C, "c", "00001 0 0");
        row("<", Qt::Key_Less, "<", "00000 0 1");
        row("right arrow", Qt::Key_Right, "", "00000 0 1");
        row("return presses the marked Play X", Qt::Key_Return, "\r", "00100 1 0");
    }
    void keyActsOnce() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, acts);
        for (const char* focused : {"PushButtonA", "PushButtonC"}) {
            flow::Window w;
            load(w);
            w->PlayFile(3); // X heard, and the player holds a movie
            w->MoviePlayer1->stop();
            w->status = 0;
            QList<QAbstractButton*> buttons{w->PushButtonA, w->PushButtonB, w->PushButtonX, w->PushButtonR,
                                            w->PushButtonC};
            QList<std::shared_ptr<QSignalSpy>> clicks;
            for (QAbstractButton* b : buttons)
                clicks << std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked);
            QSignalSpy starts(w->MoviePlayer1, &MoviePlayer::played);
            auto* target = w->findChild<QWidget*>(focused);
            target->setFocus();

            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, Qt::NoModifier);
            QCoreApplication::processEvents();

            QString seen;
            for (const auto& spy : clicks)
                seen += QString::number(spy->count());
            seen += QStringLiteral(" %1 %2")
                        .arg(starts.count())
                        .arg(w->ProgressBar1->value() + w->ProgressBar2->value());
            QVERIFY2(seen == acts, qPrintable(QStringLiteral("focus on %1: %2").arg(focused, seen)));
        }
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
