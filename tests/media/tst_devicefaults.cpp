// The sound server missing, going away mid-play and coming back after any
// time. The test runs a sound server of its own (never the harness's) so
// that it may kill it; this process is pointed at it before any output
// connects.
#include "media/movie.h"
#include "media/playout.h"
#include "mediafixture.h"
#include "monitorrecorder.h"
#include "outputundertest.h"
#include "soundserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using Movie = media::FileMovie;
using mediatest::SpiedPlayer;

class TestDeviceFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noServerThenOne();
    void serverGoesAndComesBack_data();
    void serverGoesAndComesBack();

private:
    bool startServer();
    void killServer();
    void nextStartIsHeard(SpiedPlayer& player);

    QTemporaryDir dir_;
    soundtest::SoundServer server_{dir_.filePath("server")};
    std::shared_ptr<Movie> sine_;
};

void TestDeviceFaults::initTestCase() {
    if (QStandardPaths::findExecutable("pactl").isEmpty())
        QSKIP("needs a sound server and pactl");
    server_.aimHere();
    qInfo("playing through the %s", soundtest::nameOf(soundtest::outputUnderTest()));
    QString err;
    const QString path = mediatest::makeSound(dir_, "sine.wav", {"-c:a", "pcm_s16le"}, 48000, 2.0,
                                              mediatest::Tone::Sine, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    sine_ = Movie::open(path, &err);
    QVERIFY2(sine_, qPrintable(err));
}

void TestDeviceFaults::cleanupTestCase() {
    killServer();
}

bool TestDeviceFaults::startServer() {
    QString err;
    const bool up = server_.start(&err);
    if (!up)
        qWarning("%s", qPrintable(err));
    return up;
}

void TestDeviceFaults::killServer() {
    server_.crash();
}

// Plays from the beginning at once and listens for the sine on the
// server's sink: the output finds the server again by itself.
void TestDeviceFaults::nextStartIsHeard(SpiedPlayer& player) {
    soundtest::MonitorRecorder rec;
    QString err;
    QVERIFY2(rec.start(&err), qPrintable(err));
    player.stop();
    player.setPosition(0);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(soundtest::peak(rec.samples()) > 10000, 10000);
}

void TestDeviceFaults::noServerThenOne() {
    // No server at all: the player keeps its contract on the clock.
    auto out = soundtest::makeOutput();
    SpiedPlayer player(out);
    QSignalSpy played(&player, &SpiedPlayer::played);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    player.setMovie(sine_);
    player.setPosition(1.5);
    player.play();
    QCOMPARE(played.count(), 1);
    QTRY_VERIFY(player.position() > 1.6);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    QCOMPARE(player.position(), 2.0);
    QVERIFY(!out->hasDevice());

    QVERIFY(startServer());
    nextStartIsHeard(player);
}

void TestDeviceFaults::serverGoesAndComesBack_data() {
    QTest::addColumn<int>("awayMs");
    QTest::newRow("restarted at once") << 0;
    QTest::newRow("away for 10 s") << 10000;
}

void TestDeviceFaults::serverGoesAndComesBack() {
    QFETCH(int, awayMs);
    QVERIFY(startServer());
    auto out = soundtest::makeOutput();
    QTRY_VERIFY(out->hasDevice());
    SpiedPlayer player(out);
    QSignalSpy stopped(&player, &SpiedPlayer::stopped);
    player.setMovie(sine_);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.2, 10000);
    stopped.clear();
    killServer();
    QTRY_VERIFY_WITH_TIMEOUT(!out->hasDevice(), 10000);
    // Time goes on without the device, and the end still comes.
    const double lost = player.position();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > lost + 0.2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    QCOMPARE(player.position(), 2.0);

    QTest::qWait(awayMs);
    QVERIFY(startServer());
    nextStartIsHeard(player);
    // And again, as a session's server may go more than once.
    killServer();
    QTRY_VERIFY_WITH_TIMEOUT(!out->hasDevice(), 10000);
    QVERIFY(startServer());
    nextStartIsHeard(player);
}

QTEST_MAIN(TestDeviceFaults)
#include "tst_devicefaults.moc"
