// The sound server missing, going away mid-play and coming back after any
// time. The test runs a PulseAudio server of its own (never the harness's)
// so that it may kill it; this process is pointed at it before any output
// connects.
#include "media/deviceoutput.h"
#include "media/movie.h"
#include "media/movieplayer.h"
#include "mediafixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstring>

using media::DeviceOutput;
using media::Movie;
using media::MoviePlayer;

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
    void nextStartIsHeard(MoviePlayer& player, DeviceOutput& out);

    QTemporaryDir dir_;
    QProcess server_;
    std::shared_ptr<Movie> sine_;
};

void TestDeviceFaults::initTestCase() {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
        QSKIP("needs the pulseaudio program");
    QVERIFY(QDir(dir_.path()).mkpath("runtime") && QDir(dir_.path()).mkpath("state"));
    qputenv("PULSE_SERVER", ("unix:" + dir_.filePath("native")).toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", dir_.filePath("runtime").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir_.filePath("runtime").toLocal8Bit());
    qputenv("PULSE_STATE_PATH", dir_.filePath("state").toLocal8Bit());
    qputenv("PULSE_SINK", "faultsink");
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
    server_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                                 "--load=module-null-sink sink_name=faultsink rate=48000",
                                 "--load=module-native-protocol-unix socket=" + dir_.filePath("native") +
                                     " auth-anonymous=1"});
    if (!server_.waitForStarted())
        return false;
    for (int i = 0; i < 100; ++i) {
        QProcess pactl;
        pactl.start("pactl", {"info"});
        if (pactl.waitForFinished() && pactl.exitCode() == 0)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestDeviceFaults::killServer() {
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.kill();
    server_.waitForFinished();
}

// The loudest sample that reached the sink while the recorder ran.
int loudest(const QByteArray& raw) {
    int peak = 0;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, raw.constData() + i, 2);
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

// Plays from the beginning at once and listens for the sine on the
// server's sink: the output finds the server again by itself.
void TestDeviceFaults::nextStartIsHeard(MoviePlayer& player, DeviceOutput&) {
    QProcess rec;
    rec.start("parec", {"-d", "faultsink.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                        "--latency-msec=10"});
    QVERIFY(rec.waitForStarted());
    player.stop();
    player.setPosition(0);
    player.play();
    QByteArray heard;
    QTRY_VERIFY_WITH_TIMEOUT(loudest(heard += rec.readAllStandardOutput()) > 10000, 10000);
    rec.kill();
    rec.waitForFinished();
}

void TestDeviceFaults::noServerThenOne() {
    // No server at all: the player keeps its contract on the clock.
    auto out = std::make_shared<DeviceOutput>();
    MoviePlayer player(nullptr, out);
    QSignalSpy played(&player, &MoviePlayer::played);
    QSignalSpy stopped(&player, &MoviePlayer::stopped);
    player.setMovie(sine_);
    player.setPosition(1.5);
    player.play();
    QCOMPARE(played.count(), 1);
    QTRY_VERIFY(player.position() > 1.6);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    QCOMPARE(player.position(), 2.0);
    QVERIFY(!out->hasDevice());

    QVERIFY(startServer());
    nextStartIsHeard(player, *out);
}

void TestDeviceFaults::serverGoesAndComesBack_data() {
    QTest::addColumn<int>("awayMs");
    QTest::newRow("restarted at once") << 0;
    QTest::newRow("away for 10 s") << 10000;
}

void TestDeviceFaults::serverGoesAndComesBack() {
    QFETCH(int, awayMs);
    if (server_.state() == QProcess::NotRunning)
        QVERIFY(startServer());
    auto out = std::make_shared<DeviceOutput>();
    QTRY_VERIFY(out->hasDevice());
    MoviePlayer player(nullptr, out);
    QSignalSpy stopped(&player, &MoviePlayer::stopped);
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
    nextStartIsHeard(player, *out);
    // And once more, as a session's server may go more than once.
    killServer();
    QTRY_VERIFY_WITH_TIMEOUT(!out->hasDevice(), 10000);
    QVERIFY(startServer());
    nextStartIsHeard(player, *out);
}

QTEST_MAIN(TestDeviceFaults)
#include "tst_devicefaults.moc"
