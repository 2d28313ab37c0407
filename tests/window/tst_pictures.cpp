// The program's pictures: where they are found, and what happens when one is
// missing or broken.
#include "painted.h"
#include "window/pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString sourceResources() {
    return QDir(qEnvironmentVariable("SONIVARA_SOURCE_DIR")).filePath("resources");
}

} // namespace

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
        const QString source = sourceResources();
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

    // "@2x" goes before the extension, or at the end of a name without one.
    void twiceNames() {
        QCOMPARE(pictures::FileName(pictures::kSmily0, 2), QStringLiteral("Smily 0@2x.gif"));
        QCOMPARE(pictures::FileName(pictures::kPfeilli2, 2), QStringLiteral("Pfeil_li 2@2x"));
        QCOMPARE(pictures::FileName(pictures::kSonivaraIcon, 2), QStringLiteral("Sonivara-Icon@2x"));
        QCOMPARE(pictures::FileName(pictures::kSmily3, 1), QStringLiteral("Smily 3.gif"));
    }

    // Above a ratio of 1 a folder's "@2x" file is taken, else the picture
    // itself; at 1 the "@2x" file is never looked at.
    void ratioChoosesTheFile_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("plain");     // the folder has the picture itself
        QTest::addColumn<bool>("twiceFile"); // and its "@2x" file
        QTest::addColumn<qreal>("heldAt");   // 0: nothing loads
        QTest::newRow("1, both") << 1.0 << true << true << 1.0;
        QTest::newRow("2, both") << 2.0 << true << true << 2.0;
        QTest::newRow("1.5, both") << 1.5 << true << true << 2.0;
        QTest::newRow("2, no @2x") << 2.0 << true << false << 1.0;
        QTest::newRow("1, only @2x") << 1.0 << false << true << 0.0;
        QTest::newRow("2, only @2x") << 2.0 << false << true << 2.0;
    }
    void ratioChoosesTheFile() {
        QFETCH(qreal, ratio);
        QFETCH(bool, plain);
        QFETCH(bool, twiceFile);
        QFETCH(qreal, heldAt);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        for (int scale : {1, 2}) {
            const QString name = pictures::FileName(pictures::kSmily1, scale);
            if (scale == 1 ? plain : twiceFile)
                QVERIFY(QFile::copy(QDir(sourceResources()).filePath(name), tmp.filePath(name)));
        }
        const QPixmap pm = pictures::Shelf({tmp.path()}, ratio).get(pictures::kSmily1);
        if (heldAt == 0) {
            QVERIFY(pm.isNull());
            return;
        }
        QCOMPARE(pm.devicePixelRatio(), heldAt);
        QCOMPARE(pm.size(), QSize(70, 70) * heldAt);
        QCOMPARE(pm.deviceIndependentSize().toSize(), QSize(70, 70));
    }

    // Each "@2x" file is its picture at twice the size: shrunk to the
    // picture's size it differs only by the finer edges, where a swapped or
    // shifted one differs by far more.
    void twiceFilesMatchTheirPictures() {
        const QDir source(sourceResources());
        QList<QImage> plain, shrunk;
        for (int i = 0; i < pictures::kCount; ++i) {
            const auto which = pictures::Picture(i);
            const QImage one(source.filePath(pictures::FileName(which)));
            const QImage two(source.filePath(pictures::FileName(which, 2)));
            QVERIFY2(!one.isNull() && !two.isNull(), qPrintable(pictures::FileName(which, 2)));
            QCOMPARE(two.size(), one.size() * 2);
            plain << one;
            shrunk << two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        for (int i = 0; i < pictures::kCount; ++i) {
            const double d = distance(shrunk[i], plain[i]);
            QVERIFY2(
                d < 5,
                qPrintable(QStringLiteral("%1: %2").arg(pictures::FileName(pictures::Picture(i), 2)).arg(d)));
            for (int j = 0; j < pictures::kCount; ++j)
                if (j != i && plain[j].size() == plain[i].size())
                    QVERIFY(distance(shrunk[i], plain[j]) > 2 * d + 5);
        }
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
