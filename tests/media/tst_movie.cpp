#include "media/movie.h"
#include "mediafixture.h"

#include <QFile>
#include <QTest>
#include <cmath>
#include <sys/stat.h>

using media::Movie;

class TestMovie : public QObject {
    Q_OBJECT

private slots:
    void refuses_data();
    void refuses();

private:
    QTemporaryDir dir_;
};

void TestMovie::refuses_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("no such file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("empty") << "empty";
    QTest::newRow("text named mp3") << "text";
    QTest::newRow("video without sound") << "silentvideo";
    QTest::newRow("truncated header") << "truncated";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("fifo") << "fifo";
}

void TestMovie::refuses() {
    QFETCH(QString, what);
    QString path = dir_.filePath(what);
    if (what == "folder") {
        QVERIFY(QDir(dir_.path()).mkpath(what));
    } else if (what == "empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (what == "text") {
        path += ".mp3";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("This is not a sound at all, just words in a file.\n").repeated(200));
    } else if (what == "silentvideo") {
        path += ".mov";
        QCOMPARE(mediatest::runFfmpeg(
                     {"-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=1", "-c:v", "mjpeg", path}),
                 QString());
    } else if (what == "truncated") {
        path += ".m4a";
        const QString whole = mediatest::makeSound(dir_, "whole.m4a", {"-c:a", "aac"}, 44100, 2.0);
        QVERIFY(!whole.isEmpty());
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.read(40)); // cut inside the header, before any sound
    } else if (what == "dangling") {
        QVERIFY(QFile::link(dir_.filePath("nowhere.wav"), path));
    } else if (what == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QString err;
    QVERIFY(!Movie::open(path, &err));
    QVERIFY(!err.isEmpty());
}

QTEST_GUILESS_MAIN(TestMovie)
#include "tst_movie.moc"
