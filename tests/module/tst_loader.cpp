// The loader of the media module: where it looks, what it refuses, and the
// engine the program falls back to when there is no module to be had.
#include "media/module/loader.h"

#include <QTemporaryDir>
#include <QTest>

using media::module::Module;

class TstLoader : public QObject {
    Q_OBJECT

private slots:
    void candidates_data() {
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<QString>("libFromBin");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("installed") << "/usr/bin"
                                   << "../lib/x86_64-linux-gnu/sonivara"
                                   << QStringList{"/usr/bin/sonivara-media.so",
                                                  "/usr/lib/x86_64-linux-gnu/sonivara/sonivara-media.so"};
        QTest::newRow("no private folder") << "/home/u/build"
                                           << "" << QStringList{"/home/u/build/sonivara-media.so"};
        // Only a folder relative to the program's own counts.
        QTest::newRow("absolute folder ignored")
            << "/opt/s/bin"
            << "/tmp/elsewhere" << QStringList{"/opt/s/bin/sonivara-media.so"};
    }
    void candidates() {
        QFETCH(QString, exeDir);
        QFETCH(QString, libFromBin);
        QTEST(media::module::candidates(exeDir, libFromBin), "paths");
    }

    // Every way a module can fail ends in an error that says which file and
    // why, with no engine and no crash.
    void refused_data() {
        QTest::addColumn<QString>("file"); // empty: nothing at any of the paths
        QTest::addColumn<bool>("loads");   // dlopen and the entry's look-up succeed
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "" << false << "the media module is missing (looked for ";
        QTest::newRow("not a library") << "garbage" << false << "cannot be loaded: ";
        QTest::newRow("another build") << FAKE_STALE << false << "belongs to another build of Sonivara";
        QTest::newRow("makes no engine") << FAKE_NO_ENGINE << true << "made no engine";
    }
    void refused() {
        QFETCH(QString, file);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("sonivara-media.so"));
        if (file == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not an ELF file\n") > 0);
        } else if (!file.isEmpty()) {
            path = file;
        }
        const QString absent = dir.filePath(QStringLiteral("absent/sonivara-media.so"));
        const Module m = Module::open({absent, path});
        QCOMPARE(m.ok(), loads);
        const media::module::Loaded l = m.make();
        QVERIFY(!l.engine);
        QFETCH(QString, error);
        QVERIFY2(l.error.contains(error), qPrintable(l.error));
        QVERIFY2(l.error.contains(path), qPrintable(l.error));
    }

    // The first file that exists is the one loaded, and its engine's objects
    // work on this side: a movie's texts and numbers, an open's error.
    void loadsFirstThatExists() {
        const Module m = Module::open({QStringLiteral("/nonexistent/sonivara-media.so"), FAKE_GOOD});
        QVERIFY(m.ok());
        media::module::Loaded l = m.make();
        QVERIFY2(l.engine, qPrintable(l.error));
        QCOMPARE(l.path, QStringLiteral(FAKE_GOOD));
        const auto movie = l.engine->open(QStringLiteral("/music/été.wav"));
        QVERIFY(movie);
        QCOMPARE(movie->path(), QStringLiteral("/music/été.wav"));
        QCOMPARE(movie->duration(), 1.5);
        QString error;
        QVERIFY(!l.engine->open(QStringLiteral("/music/a.mp3"), &error));
        QCOMPARE(error, QStringLiteral("fake engine opens only .wav"));
    }

    // Without its module the program opens nothing, says why, and its
    // players take every call and stay silent.
    void unavailableEngine() {
        const auto engine = media::module::unavailableEngine(QStringLiteral("the media module is missing"));
        QString error;
        QVERIFY(!engine->open(QStringLiteral("/music/a.wav"), &error));
        QCOMPARE(error, QStringLiteral("the media module is missing"));
        QVERIFY(!engine->open(QByteArray("/music/b.wav")));
        const auto player = engine->makePlayer(nullptr);
        QVERIFY(player);
        player->setPosition(2);
        player->setVolume(0.5);
        player->play();
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->position(), 2.0);
        QCOMPARE(player->volume(), 0.5);
        player->stop();
    }
};

QTEST_GUILESS_MAIN(TstLoader)
#include "tst_loader.moc"
