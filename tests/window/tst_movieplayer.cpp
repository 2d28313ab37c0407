// The movie player control: its bar shows the engine's player and carries
// the listener's presses to it, and the engine is asked for only once there
// is a movie to play.
#include "media/engine.h"
#include "mediafixture.h"
#include "recordingoutput.h"
#include "window/movieplayer.h"
#include "window/playerbar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>

namespace {

// A player on an engine of its own over a recording output; counts how
// often it asks for the engine.
struct Rig {
    std::shared_ptr<mediatest::RecordingOutput> out = std::make_shared<mediatest::RecordingOutput>();
    std::unique_ptr<media::Engine> engine = media::makeEngine(out->playout());
    int asked = 0;
    MoviePlayer player{[this]() -> media::Engine& {
        ++asked;
        return *engine;
    }};

    QToolButton* playButton() const { return player.findChildren<QToolButton*>().value(0); }
    QSlider* bar() const { return player.findChildren<QSlider*>().value(0); }
};

} // namespace

class TestMoviePlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void barDrivesThePlayer_data();
    void barDrivesThePlayer();
    void sliderSpansTheScale_data();
    void sliderSpansTheScale();
    void clickGoesThere_data();
    void clickGoesThere();
    void volumeReachesTheSound();
    void barTellsNothingAboutTheMovie();
    void engineOnlyForAMovie();

private:
    QTemporaryDir dir_;
    QString chirpPath_; // 1 s, 48 kHz
    QString sinePath_;  // 1 s, 48 kHz
};

void TestMoviePlayer::initTestCase() {
    QString err;
    chirpPath_ = mediatest::makeSound(dir_, "chirp.wav", {"-c:a", "pcm_s16le"}, 48000, 1.0,
                                      mediatest::Tone::Chirp, &err);
    sinePath_ = mediatest::makeSound(dir_, "sine.wav", {"-c:a", "pcm_s16le"}, 48000, 1.0,
                                     mediatest::Tone::Sine, &err);
    QVERIFY2(!chirpPath_.isEmpty() && !sinePath_.isEmpty(), qPrintable(err));
}

void TestMoviePlayer::barDrivesThePlayer_data() {
    // Steps: m set the movie, p play(), s stop(), b the bar's play/stop
    // button, a play 0.1 s, e play past the end.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("played");
    QTest::addColumn<int>("stopped");
    QTest::addColumn<bool>("playing");

    QTest::newRow("nothing without a movie") << "pbsa" << 0 << 0 << false;
    QTest::newRow("bar starts") << "mba" << 1 << 0 << true;
    QTest::newRow("bar starts and stops") << "mbab" << 1 << 1 << false;
    QTest::newRow("bar stops a program start") << "mpab" << 1 << 1 << false;
    QTest::newRow("program stops a bar start") << "mbas" << 1 << 1 << false;
    QTest::newRow("the end, then the bar plays again") << "mbeb" << 2 << 1 << true;
}

void TestMoviePlayer::barDrivesThePlayer() {
    QFETCH(QString, steps);
    QFETCH(int, played);
    QFETCH(int, stopped);
    QFETCH(bool, playing);

    Rig rig;
    QSignalSpy playedSpy(&rig.player, &MoviePlayer::played);
    QSignalSpy stoppedSpy(&rig.player, &MoviePlayer::stopped);
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'm':
            rig.player.setMovie(rig.engine->open(chirpPath_));
            QVERIFY(rig.player.movie());
            break;
        case 'p':
            rig.player.play();
            break;
        case 's':
            rig.player.stop();
            break;
        case 'b':
            QTest::mouseClick(rig.playButton(), Qt::LeftButton);
            break;
        case 'a':
            rig.out->advance(4800);
            break;
        case 'e':
            rig.out->advance(60000);
            break;
        }
        QCoreApplication::processEvents(); // ends arrive queued, as from the output's thread
        // The bar's button always offers what a press will do.
        QCOMPARE(rig.playButton()->accessibleName(),
                 rig.player.isPlaying() ? QStringLiteral("Stop") : QStringLiteral("Play"));
    }
    QCOMPARE(playedSpy.count(), played);
    QCOMPARE(stoppedSpy.count(), stopped);
    QCOMPARE(rig.player.isPlaying(), playing);
}

void TestMoviePlayer::sliderSpansTheScale_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("value"); // of 10000
    QTest::addColumn<double>("position");
    QTest::newRow("own length") << 0.0 << 5000 << 0.5;
    QTest::newRow("shorter scale") << 0.5 << 5000 << 0.25;
    QTest::newRow("longer scale") << 4.0 << 1000 << 0.4;
    QTest::newRow("longer scale, past this movie") << 4.0 << 5000 << 1.0;
}

void TestMoviePlayer::sliderSpansTheScale() {
    QFETCH(double, scale);
    QFETCH(int, value);
    QFETCH(double, position);
    Rig rig;
    rig.player.setMovie(rig.engine->open(chirpPath_));
    rig.player.setScale(scale);
    QSlider* slider = rig.bar();
    QVERIFY(slider);
    slider->setSliderDown(true);
    slider->setValue(value);
    QCOMPARE(rig.player.position(), 0.0); // nothing moves while the listener drags
    slider->setSliderDown(false);
    QVERIFY(std::abs(rig.player.position() - position) < 1e-9);

    // And the slider shows a position set from the program on the same scale.
    rig.player.setPosition(position);
    QCOMPARE(slider->value(), int(std::lround(position / (scale > 0 ? scale : 1.0) * slider->maximum())));
}

void TestMoviePlayer::clickGoesThere_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("at");       // fraction of the track clicked
    QTest::addColumn<double>("position"); // seconds
    QTest::newRow("own length, three quarters") << 0.0 << 0.75 << 0.75;
    QTest::newRow("own length, a third") << 0.0 << 0.3 << 0.3;
    QTest::newRow("longer scale, a quarter") << 2.0 << 0.25 << 0.5;
    QTest::newRow("longer scale, past this movie") << 2.0 << 0.75 << 1.0;
}

// A click on the slider's track takes the sound to the point clicked, on the
// scale the slider spans, at once and once; it does not page towards it.
void TestMoviePlayer::clickGoesThere() {
    QFETCH(double, scale);
    QFETCH(double, at);
    QFETCH(double, position);
    Rig rig;
    rig.player.setMovie(rig.engine->open(chirpPath_));
    rig.player.setScale(scale);
    rig.player.resize(452, 14);
    rig.player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.player));
    rig.player.play();
    rig.out->advance(4800); // the sound is under way, the handle near the start
    QSlider* slider = rig.bar();
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    const QRect groove =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    const int x = groove.x() + handle.width() / 2 + int(std::lround(at * (groove.width() - handle.width())));
    QVERIFY2(!handle.contains(x, handle.center().y()), "the click must land on the track, beside the handle");
    QSignalSpy sought(rig.player.findChild<PlayerBar*>(), &PlayerBar::seekRequested);

    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));

    QCOMPARE(sought.count(), 1);
    QVERIFY2(std::abs(rig.player.position() - position) < 0.01,
             qPrintable(QStringLiteral("at %1 s").arg(rig.player.position())));
    QVERIFY(rig.player.isPlaying() || position >= 1.0);
}

void TestMoviePlayer::volumeReachesTheSound() {
    // Set before the engine's player exists, and from the bar's slider while
    // it plays: both are heard, and the volume set is the volume kept.
    Rig rig;
    rig.player.setVolume(0.333);
    QCOMPARE(rig.player.volume(), 0.333);
    auto* volume = rig.player.findChildren<QSlider*>().value(1);
    QVERIFY(volume);
    QCOMPARE(volume->value(), 33);

    const auto peakOf = [](const std::vector<float>& heard, size_t from) {
        float p = 0;
        for (size_t i = from * 2; i < heard.size(); ++i)
            p = std::max(p, std::abs(heard[i]));
        return p;
    };
    rig.player.setMovie(rig.engine->open(sinePath_));
    rig.player.play();
    rig.out->advance(4800);
    QVERIFY(std::abs(peakOf(rig.out->takeRecording(), 240) - 0.5f * 0.333f) < 0.01f);

    volume->setValue(100);
    QCOMPARE(rig.player.volume(), 1.0);
    rig.out->advance(9600); // past the glide to the new volume
    const auto heard = rig.out->takeRecording();
    QVERIFY(std::abs(peakOf(heard, 4800) - 0.5f) < 0.01f);
}

void TestMoviePlayer::barTellsNothingAboutTheMovie() {
    Rig rig;
    rig.player.setMovie(rig.engine->open(chirpPath_));
    rig.player.resize(452, 14);
    rig.player.show();
    QCOMPARE(rig.player.height(), 14);
    QVERIFY(rig.player.findChildren<QLabel*>().isEmpty());
    for (auto* b : rig.player.findChildren<QAbstractButton*>())
        QVERIFY(b->text().isEmpty() && b->toolTip().isEmpty());
    QVERIFY(rig.player.toolTip().isEmpty());
}

void TestMoviePlayer::engineOnlyForAMovie() {
    // Built, shown, painted and worked without a movie, the control never
    // asks for the engine: the window paints before the engine has loaded.
    Rig rig;
    rig.player.resize(452, 14);
    rig.player.show();
    QVERIFY(!rig.player.grab().isNull());
    rig.player.setScale(2.0);
    rig.player.setVolume(0.5);
    rig.player.setPosition(0.3);
    rig.player.play();
    QTest::mouseClick(rig.playButton(), Qt::LeftButton);
    rig.player.stop();
    rig.player.setMovie(nullptr);
    QCOMPARE(rig.asked, 0);
    QVERIFY(!rig.player.movie() && !rig.player.isPlaying());
    QCOMPARE(rig.player.position(), 0.0);

    // The first movie makes the engine's player, once.
    const auto chirp = rig.engine->open(chirpPath_);
    rig.player.setMovie(chirp);
    rig.player.setMovie(rig.engine->open(sinePath_));
    rig.player.setMovie(chirp);
    QCOMPARE(rig.asked, 1);
    QCOMPARE(rig.player.movie(), chirp);
}

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
