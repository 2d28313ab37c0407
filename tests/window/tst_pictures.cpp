// The program's pictures: where they are found, and what happens when one is
// missing or broken.
#include "window/pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    // Every picture is found beside the executable, as the build lays it out.
    void picturesBesideExecutable() {
        const QPixmap smileys[] = {Smily0(), Smily1(), Smily2(), Smily3()};
        for (const QPixmap& pm : smileys)
            QCOMPARE(pm.size(), QSize(70, 70));
        QVERIFY(!Pfeilli2().isNull());
        QVERIFY(!Pfeilre2().isNull());
        QVERIFY(!SonivaraIcon().isNull());
    }

    // Missing or not a picture: nothing, and the next request looks again.
    // Once loaded, the picture is held even if the file goes away.
    void picturesRetryAndHold() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.filePath("resources");
        const QString source = QDir(qEnvironmentVariable("SONIVARA_SOURCE_DIR")).filePath("resources");
        pictures::Shelf shelf({folder});

        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no folder
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no file
        QFile junk(QDir(folder).filePath("Smily 2.gif"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("GIF89a but not really");
        junk.close();
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // not a picture
        QVERIFY(junk.remove());
        QVERIFY(QFile::copy(QDir(source).filePath("Smily 2.gif"), junk.fileName()));
        const QPixmap loaded = shelf.get(pictures::kSmily2);
        QCOMPARE(loaded.size(), QSize(70, 70));
        QVERIFY(QFile::remove(junk.fileName()));
        QCOMPARE(shelf.get(pictures::kSmily2).cacheKey(), loaded.cacheKey());

        // A name without an extension is read by its content.
        QVERIFY(shelf.get(pictures::kPfeilre2).isNull());
        QVERIFY(QFile::copy(QDir(source).filePath("Pfeil_re2"), QDir(folder).filePath("Pfeil_re2")));
        QVERIFY(!shelf.get(pictures::kPfeilre2).isNull());
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
