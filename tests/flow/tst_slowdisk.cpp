// Files on a slow disk or share, through the window: the slow disk is the
// LD_PRELOAD shim of tests/support/slowdisk.h, which makes opening and
// reading the files of one folder sleep and counts on which thread it
// slept. The window's thread must never be the one that waits: it keeps
// answering, what the listener does meanwhile acts in order once the files
// are there, Clear calls a slow open off at once, and a good file that is
// only slow to read is not refused.
#include "flowfixture.h"
#include "media/api.h"
#include "slowdisk.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"
#include "window/opening.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <dlfcn.h>

namespace {

struct SlowDisk {
    SlowDiskSet set = reinterpret_cast<SlowDiskSet>(dlsym(RTLD_DEFAULT, kSlowDiskSet));
    SlowDiskCounts counts = reinterpret_cast<SlowDiskCounts>(dlsym(RTLD_DEFAULT, kSlowDiskCounts));

    bool loaded() const { return set && counts; }
    long onMainThread() const {
        long main = 0, others = 0;
        int now = 0;
        counts(&main, &others, &now);
        return main;
    }
    long onOthers() const {
        long main = 0, others = 0;
        int now = 0;
        counts(&main, &others, &now);
        return others;
    }
    bool sleepingNow() const {
        long main = 0, others = 0;
        int now = 0;
        counts(&main, &others, &now);
        return now > 0;
    }
};

// The longest the window's thread went without handling its events, timed
// by a timer of 10 ms while it runs.
class AnswerWatch : public QObject {
public:
    AnswerWatch() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { worst_ = std::max(worst_, since_.restart()); });
        since_.start();
        timer_.start();
    }
    qint64 worstMs() const { return std::max(worst_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 worst_ = 0;
};

} // namespace

class TestSlowDisk : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SlowDisk disk_;
    qint64 worstMs_ = 0; // over every test, for the record

    QString file(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY2(disk_.loaded(), "the slow disk is not loaded (LD_PRELOAD of sonivara_slowdisk)");
        QVERIFY(dir_.isValid());
        QVERIFY(flow::makeTone(file("a.wav"), 440, 0.5));
        QVERIFY(flow::makeTone(file("b.mp3"), 660, 0.8));
    }
    void cleanup() { disk_.set("", 0, 0); }
    void cleanupTestCase() {
        qInfo("the window's worst answer time: %lld ms", static_cast<long long>(worstMs_));
    }

    // Both files of the pair rewritten, then "x" and "a" pressed: each is
    // opened again on the opening's thread while the window answers, with
    // the busy cursor; the keys act once the files are there, in order.
    void changedFilesReopenOffTheWindowsThread() {
        flow::Window w;
        w.nextR = 0.9; // X is B
        QVERIFY(w.dropFiles({file("a.wav"), file("b.mp3")}));
        QVERIFY(w->files);
        const auto a = w->FileA, b = w->FileB;
        QVERIFY(flow::makeTone(file("a.wav"), 440, 1.2));
        QVERIFY(flow::makeTone(file("b.mp3"), 660, 1.4));
        QSignalSpy starts(w->MoviePlayer1, &MoviePlayer::played);

        disk_.set(qPrintable(dir_.path()), 0, 100);
        const long before = disk_.onMainThread();
        AnswerWatch watch;
        QTest::keyClick(w.w.get(), Qt::Key_X);
        QTest::keyClick(w.w.get(), Qt::Key_A);
        QVERIFY(w->OpeningFiles());
        QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(starts.count(), 0);
        QTRY_VERIFY(disk_.sleepingNow()); // and the window's thread got here
        QVERIFY(w.settle());
        worstMs_ = std::max(worstMs_, watch.worstMs());
        qInfo("worst answer time while reopening: %lld ms", static_cast<long long>(watch.worstMs()));

        QCOMPARE(disk_.onMainThread(), before);
        QCOMPARE(w.beeps, 0);
        QVERIFY(w->FileA != a);
        QVERIFY(w->FileB != b);
        QVERIFY(std::abs(w->FileA->duration() - 1.2) < 0.05);
        QVERIFY(std::abs(w->FileB->duration() - 1.4) < 0.05);
        QCOMPARE(starts.count(), 2); // X, then A
        QCOMPARE(w.mark(), 'A');
        QCOMPARE(w->MoviePlayer1->movie(), w->FileA);
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    }

    // A share that takes 3 s to open each file and a tenth of a second for
    // each read: the files take longer than the open's working deadline, and
    // are taken all the same, as none of that time is work.
    void goodFilesOnASlowShareAreTaken() {
        flow::Window w;
        disk_.set(qPrintable(dir_.path()), 3000, 100);
        const long before = disk_.onMainThread(), othersBefore = disk_.onOthers();
        AnswerWatch watch;
        QVERIFY(w.deliver(flow::fileUrls({file("a.wav"), file("b.mp3")})));
        QVERIFY(w.settle());
        worstMs_ = std::max(worstMs_, watch.worstMs());
        qInfo("worst answer time while opening: %lld ms", static_cast<long long>(watch.worstMs()));
        QVERIFY(disk_.onOthers() > othersBefore); // the disk was slow for them
        QCOMPARE(disk_.onMainThread(), before);
        QCOMPARE(w->StaticText1->text(), QStringLiteral("A = a.wav\rB = b.mp3\r"));
        QCOMPARE(w.beeps, 0);
        QVERIFY(w->files);
    }

    // Clear while a file sleeps in its open ends the drop at once; the open
    // is told to stop and returns once the disk lets it.
    void clearCallsASlowOpenOff() {
        flow::Window w;
        disk_.set(qPrintable(dir_.path()), 3000, 100);
        QVERIFY(w.deliver(flow::fileUrls({file("a.wav"), file("b.mp3")})));
        QTRY_VERIFY(disk_.sleepingNow());
        QTest::keyClick(w.w.get(), Qt::Key_C);
        QVERIFY(disk_.sleepingNow()); // not waited for
        QVERIFY(!w->OpeningFiles());
        QCOMPARE(w->StaticText1->text(), QStringLiteral("Drag two audiofiles here:\r"));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QTRY_COMPARE_WITH_TIMEOUT(Opening::LeftRunning(), 0, 10000);
        QVERIFY(!w->FileA);
        QCOMPARE(w.beeps, 0);
    }
};

QTEST_MAIN(TestSlowDisk)
#include "tst_slowdisk.moc"
