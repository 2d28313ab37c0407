// Random walks through the whole test, checking after every step the rules
// that must hold whatever the listener does.
#include "flowfixture.h"
#include "media/movieplayer.h"
#include "widgets/controls.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <random>

namespace {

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

// The state a step is judged against.
struct Before {
    int correct, wrong;
    bool files, voted;
    bool enabled1, enabled2;
};

} // namespace

class TestModel : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QList<QUrl> pool_; // what a drop may carry

    // Runs one random walk; an empty result means every step kept the rules.
    QString walk(quint32 seed, int steps) {
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        flow::Window w;
        w->Random = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };

        for (int step = 0; step < steps; ++step) {
            const Before before{w->ProgressBar1->value(),     w->ProgressBar2->value(),    w->files, w->voted,
                                w->BevelButton1->isEnabled(), w->BevelButton2->isEnabled()};
            const auto act = Act(pick(int(Act::Count)));
            QWidget* focus = QList<QWidget*>{w.w.get(),      w->PushButtonA, w->PushButtonB, w->PushButtonX,
                                             w->PushButtonC, w->CheckBox1,   w->BevelButton1}[pick(7)];
            const auto key = [&](Qt::Key k, const QString& text) {
                QTest::sendKeyEvent(QTest::Click, focus, k, text, Qt::NoModifier);
            };
            QString what;
            bool voteFor1 = false;
            bool voteCounts = false; // a vote is due to be counted
            switch (act) {
            case Act::Drop: {
                QList<QUrl> items;
                QStringList names;
                for (int n = 1 + pick(3); n > 0; --n) {
                    items << pool_[pick(pool_.size())];
                    names << items.last().fileName();
                }
                w.restartAnswer = pick(2);
                what = QStringLiteral("drop %1 (restart %2)").arg(names.join(' ')).arg(w.restartAnswer);
                w.drop(items);
                break;
            }
            case Act::ClickPlay: {
                const int n = 1 + pick(3);
                what = QStringLiteral("click play %1").arg(n);
                (n == 1 ? w->PushButtonA : n == 2 ? w->PushButtonB : w->PushButtonX)->click();
                break;
            }
            case Act::KeyPlay: {
                const int n = pick(3);
                const Qt::Key keys[] = {Qt::Key_A, Qt::Key_B, Qt::Key_X};
                what = QStringLiteral("key %1").arg("abx"[n]);
                key(keys[n], QString("abx"[n]));
                break;
            }
            case Act::ClickVote: {
                voteFor1 = pick(2);
                what = QStringLiteral("click vote %1").arg(voteFor1 ? 1 : 2);
                voteCounts = before.files && !before.voted && (voteFor1 ? before.enabled1 : before.enabled2);
                (voteFor1 ? w->BevelButton1 : w->BevelButton2)->click();
                break;
            }
            case Act::KeyVote: {
                const int k = pick(4);
                voteFor1 = k % 2 == 0;
                const Qt::Key keys[] = {Qt::Key_Less, Qt::Key_Greater, Qt::Key_Left, Qt::Key_Right};
                const char* texts[] = {"<", ">", "", ""};
                what = QStringLiteral("vote key %1").arg(k);
                voteCounts = before.files && !before.voted;
                key(keys[k], texts[k]);
                break;
            }
            case Act::Space:
                what = "space";
                key(Qt::Key_Space, " ");
                break;
            case Act::ClickReset:
                what = "click Reset";
                w->PushButtonR->click();
                break;
            case Act::KeyReset:
                what = "key r";
                key(Qt::Key_R, "r");
                break;
            case Act::ClickClear:
                what = "click Clear";
                w->PushButtonC->click();
                break;
            case Act::KeyClear:
                what = "key c";
                key(Qt::Key_C, "c");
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
                break;
            case Act::Count:
                break;
            }
            QCoreApplication::processEvents();

            const QString broken = check(w, before, act, voteCounts);
            if (!broken.isEmpty())
                return QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, broken);
        }
        return {};
    }

    static QString check(const flow::Window& w, const Before& before, Act act, bool voteCounts) {
        const int correct = w->ProgressBar1->value();
        const int wrong = w->ProgressBar2->value();
        if (w->files != (w->FileA && w->FileB))
            return "files does not match the two slots";
        if (w->FileB && !w->FileA)
            return "B is loaded without A";
        if (w->voted && w->guess)
            return "voted and guess both set";
        if (w->status < 0 || w->status > 3)
            return QStringLiteral("status %1").arg(w->status);
        if (w.marks() > 1)
            return "more than one play button marked";
        if (w->Timer1->isActive() != w->MoviePlayer1->isPlaying())
            return "the timer does not follow the player";

        const bool mayReset = act == Act::Drop || act == Act::ClickPlay || act == Act::KeyPlay ||
                              act == Act::ClickReset || act == Act::KeyReset;
        if (correct < before.correct || wrong < before.wrong) {
            if (!mayReset || correct != 0 || wrong != 0)
                return QStringLiteral("score fell from %1:%2 to %3:%4")
                    .arg(before.correct)
                    .arg(before.wrong)
                    .arg(correct)
                    .arg(wrong);
            return {};
        }
        const int gained = correct - before.correct + wrong - before.wrong;
        const bool roomLeft = before.correct < 20 && before.wrong < 20;
        const int expected = voteCounts && roomLeft ? 1 : 0;
        if (gained > 1 || (roomLeft && gained != expected))
            return QStringLiteral("the score gained %1, expected %2").arg(gained).arg(expected);
        if (voteCounts && !w->voted)
            return "a counted vote left the trial open";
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
        pool_ =
            flow::fileUrls({path("g1.wav"), path("g2.mp3"), path("g3.wav"), path("bad.wav"), path("g2.mp3")});
        pool_ << QUrl("https://example.invalid/g1.wav");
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
