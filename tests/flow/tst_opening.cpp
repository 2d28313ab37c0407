// A drop whose files take long to open (a slow disk, a share): the window
// keeps painting and can be quit meanwhile, and what the listener does while
// the files open acts once the drop is done, in order, as if it had taken no
// time.
#include "flowfixture.h"
#include "media/api.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"
#include "window/opening.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>

namespace {

// Opens as the engine it stands in front of, once the test lets it. It lets
// every waiting open through by itself after a while, so that a window that
// waits for it on the GUI thread fails the test instead of hanging it.
class GatedEngine : public media::Engine {
public:
    explicit GatedEngine(media::Engine& inner) : inner_(inner) {}
    ~GatedEngine() override { release(); }

    using media::Engine::open;
    // A stop is not heeded: this is a read the kernel holds.
    std::shared_ptr<media::Movie> open(const QByteArray& path, QString* error, std::stop_token) override {
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; }))
                gaveWay_ = true;
            --waiting_;
            ++inside_;
        }
        auto movie = inner_.open(path, error);
        std::lock_guard lock(mutex_);
        --inside_;
        changed_.notify_all();
        return movie;
    }
    std::unique_ptr<media::Player> makePlayer(media::Player::Listener* listener) override {
        return inner_.makePlayer(listener);
    }

    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Whether an open waits at the gate now, while the GUI thread goes on.
    bool waitsAtGate() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    // Until no open is under way.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == 0 && inside_ == 0; });
    }
    bool gaveWay() {
        std::lock_guard lock(mutex_);
        return gaveWay_;
    }

private:
    media::Engine& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool gaveWay_ = false;
    int waiting_ = 0;
    int inside_ = 0;
};

// The window of a test with its engine behind a gate.
struct Gated {
    std::unique_ptr<media::Engine> real; // outlives the window and its gate
    flow::Window w;
    GatedEngine* gate = nullptr;

    Gated() {
        real = std::move(w.engine);
        auto gated = std::make_unique<GatedEngine>(*real);
        gate = gated.get();
        w.engine = std::move(gated);
    }
    ~Gated() {
        gate->release();
        gate->drain();
        (void)w.settle();
    }
};

} // namespace

class TestOpening : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QStringList files_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        for (int i = 0; i < 3; ++i) {
            files_ << dir_.filePath(QStringLiteral("t%1.wav").arg(i));
            QVERIFY(flow::makeTone(files_.last(), 440 + 220 * i, 0.4));
        }
    }

    // The window paints and takes keys while the files open; the keys act
    // once the pair is loaded, in the order they came.
    void keysWaitForTheDrop() {
        Gated g;
        flow::Window& w = g.w;
        QSignalSpy starts(w->MoviePlayer1, &MoviePlayer::played);
        QVERIFY(w.deliver(flow::fileUrls({files_[0], files_[1]})));
        QTRY_VERIFY(g.gate->waitsAtGate());
        QVERIFY(w->OpeningFiles());
        QCOMPARE(w->cursor().shape(), Qt::BusyCursor);

        int paints = 0;
        struct PaintCounter : QObject {
            int* n;
            explicit PaintCounter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                *n += e->type() == QEvent::Paint;
                return false;
            }
        } filter(&paints);
        w->StaticText1->installEventFilter(&filter);
        w->show();
        w->StaticText1->update();
        QTRY_VERIFY(paints > 0);
        QTest::keyClick(w.w.get(), Qt::Key_A);
        QTest::keyClick(w.w.get(), Qt::Key_X);
        QCOMPARE(starts.count(), 0);
        QCOMPARE(w.mark(), '-');
        QVERIFY(!w->files);

        g.gate->release();
        QVERIFY(w.settle());
        QVERIFY(!g.gate->gaveWay());
        QVERIFY(w->files);
        QCOMPARE(starts.count(), 2);
        QCOMPARE(w.mark(), 'X');
        QVERIFY(!w->guess); // X was heard in the trial the drop opened
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    }

    // A drop that comes while another still opens its files (a slow share
    // can take a minute) calls that one off: the new files are taken at
    // once, over the state the first drop found, and the first drop's files
    // never arrive. A key pressed between the two still acts, before the
    // second drop.
    void dropCallsOffTheDrop() {
        Gated g;
        flow::Window& w = g.w;
        QSignalSpy starts(w->MoviePlayer1, &MoviePlayer::played);
        QVERIFY(w.deliver(flow::fileUrls({files_[0], files_[1]})));
        QTRY_VERIFY(g.gate->waitsAtGate());
        QTest::keyClick(w.w.get(), Qt::Key_A);
        QVERIFY(w.deliver(flow::fileUrls({files_[2]})));
        QVERIFY(w->OpeningFiles()); // the second drop's file, behind the same gate
        QCOMPARE(Opening::LeftRunning(), 1);
        QCOMPARE(w.mark(), 'A');     // the key acted, before the second drop
        QCOMPARE(starts.count(), 0); // with nothing loaded, nothing sounds

        g.gate->release();
        QVERIFY(w.settle());
        QVERIFY(!g.gate->gaveWay());
        QCOMPARE(w.questions, 0);
        QCOMPARE(w->NameText, QStringLiteral("A = t2.wav\r"));
        QVERIFY(!w->files);
        QCOMPARE(w.beeps, 0);
        QTRY_COMPARE(Opening::LeftRunning(), 0);
    }

    // Clear while a drop opens its files calls it off at once: the prompt
    // shows, and the files never arrive.
    void clearCallsOffTheDrop() {
        Gated g;
        flow::Window& w = g.w;
        QVERIFY(w.deliver(flow::fileUrls({files_[0], files_[1]})));
        QTRY_VERIFY(g.gate->waitsAtGate());
        QTest::keyClick(w.w.get(), Qt::Key_C);
        QVERIFY(!w->OpeningFiles());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w->StaticText1->text(), QStringLiteral("Drag two audiofiles here:\r"));

        g.gate->release();
        g.gate->drain();
        QTRY_COMPARE(Opening::LeftRunning(), 0);
        QVERIFY(w.settle());
        QVERIFY(!w->FileA);
        QVERIFY(!w->files);
        QCOMPARE(w.beeps, 0);
    }

    // Quitting while a file hangs in the engine ends the window without
    // waiting for the file; the program is told the engine is still in use.
    void quitWhileOpening() {
        Gated g;
        flow::Window& w = g.w;
        QVERIFY(w.deliver(flow::fileUrls({files_[0]})));
        QTRY_VERIFY(g.gate->waitsAtGate());
        w->close();
        w.w.reset();
        QVERIFY(!g.gate->gaveWay());
        QCOMPARE(Opening::LeftRunning(), 1);
        g.gate->release();
        g.gate->drain();
        QTRY_COMPARE(Opening::LeftRunning(), 0);
    }
};

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
