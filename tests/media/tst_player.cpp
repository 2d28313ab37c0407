#include "mediafixture.h"

#include "media/audiooutput.h"
#include "media/movie.h"
#include "media/movieplayer.h"

#include <QSignalSpy>
#include <QTest>

using media::Movie;
using media::MoviePlayer;
using media::RecordingOutput;

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eventsForEveryStartAndStop();

private:
    QTemporaryDir dir_;
    std::shared_ptr<Movie> oneSecond_;
};

void TestPlayer::initTestCase()
{
    QString err;
    const QString path = mediatest::makeSine(dir_, "one.wav", {"-c:a", "pcm_s16le"}, 48000, 1.0, 1000, 1500, &err);
    QVERIFY2(!path.isEmpty(), qPrintable(err));
    oneSecond_ = Movie::open(path, &err);
    QVERIFY2(oneSecond_, qPrintable(err));
}

void TestPlayer::eventsForEveryStartAndStop()
{
    auto out = std::make_shared<RecordingOutput>();
    MoviePlayer player(nullptr, out);
    QSignalSpy played(&player, &MoviePlayer::played);
    QSignalSpy stopped(&player, &MoviePlayer::stopped);

    player.play(); // no movie: nothing
    player.stop(); // idle: harmless
    QCOMPARE(played.count(), 0);
    QCOMPARE(stopped.count(), 0);

    player.setMovie(oneSecond_);
    player.play();
    QCOMPARE(played.count(), 1);
    QVERIFY(player.isPlaying());
    out->advance(4800);
    QCOMPARE(player.position(), 0.1);
    player.stop();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(player.position(), 0.1);

    player.play();
    out->advance(48000);
    QTRY_COMPARE(stopped.count(), 2);
    QCOMPARE(played.count(), 2);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.position(), 1.0);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
