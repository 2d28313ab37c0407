// Random walks through the whole test. A shadow of the test state follows
// every step by the rules, and after each step the window must agree with it:
// which bar rose, the trial, the slots, the vote buttons and the smiley.
#include "core/draw.h"
#include "flowfixture.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"
#include "window/pictures.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <random>

namespace {

// Drives the real window and a small rule-based model through the same random steps and stops at
// the first disagreement. Each step draws one act, performs it on the window by drop, click, key
// or elapsed time, and applies the matching rule to the Shadow. The window and the model get the
// same random number for drawing X, so both must reach the same trial. Pending events are then
// processed and the two compared field by field, down to the painted smiley. A mismatch comes back
// as text naming the seed, the step and the act.
enum class Act {
    Drop,
    ClickPlay,
    KeyPlay,
    ClickVote,
    KeyVote,
    Space,
    ClickReset,
    KeyReset,
    ClickClear,
    KeyClear,
    Time,
    ToggleAutoReset,
    Count
};

// What the window must show, kept alongside it by the rules of the test:
// the trial, the score, the two slots, the vote buttons and the smiley.
struct Shadow {
    int xvalue = 0;
    bool guess = false, voted = false;
    int correct = 0, wrong = 0;
    bool haveA = false, haveB = false;
    bool autoReset = true;
    int status = 0;
    // Kept apart from status because several steps change status without a refresh: after a vote
    // judged right the face is 1, and a following space sets status to 0 while the face stays 1.
    int face = -1; // the face the last refresh decided; -1 before the first
    bool enabled[3] = {false, false, false}, pressed[3] = {false, false, false}; // [1] A, [2] B

    bool files() const { return haveA && haveB; }
    void refresh() { face = status; }

    // Opens a trial as a guess until X is played. The score is left alone, and the refresh comes
    // after status is zeroed so that the face goes back to 0.
    void newx(double r) {
        voted = false;
        guess = true;
        xvalue = drawX(xvalue, r);
        for (int k : {1, 2})
            enabled[k] = true, pressed[k] = false;
        status = 0;
        refresh();
    }
    void resetStats() {
        correct = wrong = 0;
        status = 0;
        refresh();
    }
    // Empties the slots but keeps the score, xvalue, guess, voted and the face. A judged trial
    // therefore stays judged after a clear, and the next play still opens a new one.
    void resetFiles() {
        haveA = haveB = false;
        status = 0;
        for (int k : {1, 2})
            enabled[k] = false, pressed[k] = false;
    }
    // A guess counts as wrong whatever the answer, even if it matches xvalue, and locks both
    // buttons. Scores stop at 20, so a further vote at 20 leaves the bar where it is.
    void vote(int answer) {
        if (guess) {
            status = 3;
            enabled[1] = enabled[2] = false;
            wrong = std::min(20, wrong + 1);
        } else if (answer == xvalue) {
            status = 1;
            correct = std::min(20, correct + 1);
        } else {
            status = 2;
            wrong = std::min(20, wrong + 1);
        }
        voted = true;
        guess = false;
        refresh();
    }
    // The first play after a vote opens the next trial, files or not. A full score is cleared only
    // here, so 20 stays on show until then.
    void play(int n, double r) {
        if (voted) {
            newx(r);
            if ((correct == 20 || wrong == 20) && autoReset)
                resetStats();
        }
        // Must follow newx, which sets guess again: playing X right after a vote opens a trial in
        // which X already counts as heard.
        if (n == 3)
            guess = false;
        // No refresh here, so a play that opened a new trial leaves face 0 beside status 1.
        status = 1;
    }
    // An enabled button goes down even without files, but then nothing is voted and the other
    // button stays enabled. After a judged vote the chosen button is still enabled; clicking it
    // again keeps it pressed, and voted blocks a second count.
    void clickVote(int k) {
        if (!enabled[k])
            return;
        pressed[k] = true;
        if (!files())
            return;
        enabled[3 - k] = false;
        if (!voted)
            vote(k);
    }
    // Unlike a click, a key does nothing at all without files, not even press the button.
    void keyVote(int k) {
        if (!files() || voted)
            return;
        enabled[3 - k] = false;
        pressed[k] = true;
        vote(k);
    }
    // opens: the files among the dropped items, in order, and whether each
    // opens; firstIsFile: whether the first item is one of them.
    void drop(const QList<bool>& opens, bool firstIsFile, bool restartAnswer, double r) {
        if (opens.isEmpty() || !firstIsFile)
            return; // the drag is refused, or its first item carries no file
        // Happens before the restart question, so a declined restart still zeroes status, while
        // the face and the score stay.
        status = 0;
        if (files()) {
            if (!restartAnswer)
                return;
            resetFiles();
        }
        // A file that fails leaves its slot empty for the next one. With good, bad, good, the
        // first fills A, the second fails for B and the third fills B and opens the trial;
        // anything after that is ignored.
        for (bool good : opens) {
            if (!haveA) {
                haveA = good;
            } else if (!haveB) {
                haveB = good;
                if (good)
                    newx(r);
            } else {
                break;
            }
        }
        // Runs even when no file opened, as long as the drop was accepted and a restart was not
        // declined.
        if (autoReset)
            resetStats();
    }
};

} // namespace

class TestModel : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QList<QUrl> pool_;    // what a drop may carry
    QList<QImage> faces_; // the four smileys as the canvas paints them

    // Runs one random walk; an empty result means every step kept the rules.
    QString walk(quint32 seed, int steps) {
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        flow::Window w;
        Shadow model;

        for (int step = 0; step < steps; ++step) {
            // A fresh chance for the draw of X this step may make.
            const double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            w.nextR = r;
            const auto act = Act(pick(int(Act::Count)));
            QWidget* focus = QList<QWidget*>{w.w.get(),      w->PushButtonA, w->PushButtonB, w->PushButtonX,
                                             w->PushButtonC, w->CheckBox1,   w->BevelButton1}[pick(7)];
            const auto key = [&](Qt::Key k, const QString& text) {
                QTest::sendKeyEvent(QTest::Click, focus, k, text, Qt::NoModifier);
            };
            QString what;
            switch (act) {
            case Act::Drop: {
                QList<QUrl> items;
                QStringList names;
                QList<bool> opens;
                for (int n = 1 + pick(3); n > 0; --n) {
                    items << pool_[pick(pool_.size())];
                    names << items.last().fileName();
                    if (items.last().isLocalFile())
                        opens << !items.last().fileName().startsWith("bad");
                }
                w.restartAnswer = pick(2);
                what = QStringLiteral("drop %1 (restart %2)").arg(names.join(' ')).arg(w.restartAnswer);
                w.drop(items);
                model.drop(opens, items.first().isLocalFile(), w.restartAnswer, r);
                break;
            }
            case Act::ClickPlay: {
                const int n = 1 + pick(3);
                what = QStringLiteral("click play %1").arg(n);
                (n == 1 ? w->PushButtonA : n == 2 ? w->PushButtonB : w->PushButtonX)->click();
                model.play(n, r);
                break;
            }
            case Act::KeyPlay: {
                const int n = pick(3);
                const Qt::Key keys[] = {Qt::Key_A, Qt::Key_B, Qt::Key_X};
                what = QStringLiteral("key %1").arg("abx"[n]);
                key(keys[n], QString("abx"[n]));
                model.play(n + 1, r);
                break;
            }
            case Act::ClickVote: {
                const int k = 1 + pick(2);
                what = QStringLiteral("click vote %1").arg(k);
                (k == 1 ? w->BevelButton1 : w->BevelButton2)->click();
                model.clickVote(k);
                break;
            }
            case Act::KeyVote: {
                const int k = pick(4);
                const Qt::Key keys[] = {Qt::Key_Less, Qt::Key_Greater, Qt::Key_Left, Qt::Key_Right};
                const char* texts[] = {"<", ">", "", ""};
                what = QStringLiteral("vote key %1").arg(k);
                key(keys[k], texts[k]);
                model.keyVote(k % 2 == 0 ? 1 : 2);
                break;
            }
            case Act::Space:
                what = "space";
                key(Qt::Key_Space, " ");
                model.status = model.status == 1 ? 0 : 1;
                if (focus == w->CheckBox1) // and then it ticks the focused check box
                    model.autoReset = !model.autoReset;
                break;
            case Act::ClickReset:
                what = "click Reset";
                w->PushButtonR->click();
                model.resetStats();
                break;
            case Act::KeyReset:
                what = "key r";
                key(Qt::Key_R, "r");
                model.resetStats();
                break;
            case Act::ClickClear:
                what = "click Clear";
                w->PushButtonC->click();
                model.resetFiles();
                break;
            case Act::KeyClear:
                what = "key c";
                key(Qt::Key_C, "c");
                model.resetFiles();
                break;
            case Act::Time: {
                const double seconds = 0.05 * (1 + pick(12));
                what = QStringLiteral("%1 s pass").arg(seconds);
                w.advance(seconds);
                w->Timer1_Action();
                break;
            }
            case Act::ToggleAutoReset:
                what = "toggle auto Reset";
                w->CheckBox1->toggle();
                model.autoReset = !model.autoReset;
                break;
            case Act::Count:
                break;
            }
            QCoreApplication::processEvents();

            const QString broken = check(w, model);
            if (!broken.isEmpty())
                return QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, broken);
        }
        return {};
    }

    // Returns an empty string on agreement, otherwise the first difference found.
    QString check(const flow::Window& w, const Shadow& m) const {
        const auto differs = [](const char* what, auto seen, auto expected) {
            return QStringLiteral("%1 is %2, expected %3").arg(what).arg(seen).arg(expected);
        };
        if (w->ProgressBar1->value() != m.correct || w->ProgressBar2->value() != m.wrong)
            return QStringLiteral("score %1:%2, expected %3:%4")
                .arg(w->ProgressBar1->value())
                .arg(w->ProgressBar2->value())
                .arg(m.correct)
                .arg(m.wrong);
        if (w->Yes->text() != QString::number(m.correct) || w->No->text() != QString::number(m.wrong))
            return "a counter does not show its bar";
        if (w->xvalue != m.xvalue)
            return differs("xvalue", w->xvalue, m.xvalue);
        if (w->guess != m.guess)
            return differs("guess", w->guess, m.guess);
        if (w->voted != m.voted)
            return differs("voted", w->voted, m.voted);
        if (w->status != m.status)
            return differs("status", w->status, m.status);
        if (bool(w->FileA) != m.haveA || bool(w->FileB) != m.haveB || w->files != m.files())
            return QStringLiteral("slots %1%2 (files %3), expected %4%5")
                .arg(bool(w->FileA))
                .arg(bool(w->FileB))
                .arg(w->files)
                .arg(m.haveA)
                .arg(m.haveB);
        // The unused first entry lets the index match the 1 for A and 2 for B of the Shadow
        // arrays.
        const BevelButton* buttons[] = {nullptr, w->BevelButton1, w->BevelButton2};
        for (int k : {1, 2})
            if (buttons[k]->isEnabled() != m.enabled[k] || buttons[k]->value() != m.pressed[k])
                return QStringLiteral("vote button %1 is %2/%3, expected %4/%5")
                    .arg(k)
                    .arg(buttons[k]->isEnabled() ? "enabled" : "disabled")
                    .arg(buttons[k]->value() ? "pressed" : "released")
                    .arg(m.enabled[k] ? "enabled" : "disabled")
                    .arg(m.pressed[k] ? "pressed" : "released");
        // Until the first refresh the expected face follows the current status.
        const int face = m.face >= 0 ? m.face : m.status;
        // Images in different formats compare unequal, so both sides are converted to the same
        // one.
        if (w->CanvasSmiley->grab().toImage().convertToFormat(QImage::Format_ARGB32) != faces_[face])
            return QStringLiteral("the smiley does not show face %1").arg(face);
        if (w.marks() > 1)
            return "more than one play button marked";
        if (w->Timer1->isActive() != w->MoviePlayer1->isPlaying())
            return "the timer does not follow the player";
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const auto path = [&](const char* name) { return dir_.filePath(name); };
        QVERIFY(flow::makeTone(path("g1.wav"), 440, 0.4));
        QVERIFY(flow::makeTone(path("g2.mp3"), 660, 0.6));
        QVERIFY(flow::makeTone(path("g3.wav"), 880, 0.3));
        QVERIFY(flow::makeFake(path("bad.wav")));
        // The repeated entry makes it likelier that one file lands in both slots.
        pool_ =
            flow::fileUrls({path("g1.wav"), path("g2.mp3"), path("g3.wav"), path("bad.wav"), path("g2.mp3")});
        pool_ << QUrl("https://example.invalid/g1.wav");
        // The order matters: check looks a face up by its status number, 0 to 3.
        for (const QPixmap& face : {Smily0(), Smily1(), Smily2(), Smily3()}) {
            QVERIFY(!face.isNull());
            faces_ << face.toImage().convertToFormat(QImage::Format_ARGB32);
        }
    }

    void randomWalks_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 20260613u, 4242u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomWalks() {
        QFETCH(quint32, seed);
        const QString broken = walk(seed, 2000);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }
};

QTEST_MAIN(TestModel)
#include "tst_model.moc"
