// At a device pixel ratio of 2 (QT_SCALE_FACTOR=2, as on a desktop at 200 %)
// the window draws the pictures' "@2x" files, pixel for pixel, rather than
// the pictures blown up.
#include "painted.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTest>

namespace {

// A picture's "@2x" file as it lies in the checkout.
QImage twice(pictures::Picture which) {
    const QString path = QDir(qEnvironmentVariable("SONIVARA_SOURCE_DIR") + QStringLiteral("/resources"))
                             .filePath(pictures::FileName(which, 2));
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

QImage argb(const QImage& img) {
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(qGuiApp->devicePixelRatio(), 2.0); }

    // Every accessor gives the "@2x" file, held at ratio 2: the picture's
    // size on the screen, twice its pixels.
    void accessorsGiveTwiceTheSize() {
        const std::pair<QPixmap, pictures::Picture> held[] = {
            {Smily0(), pictures::kSmily0},
            {Smily1(), pictures::kSmily1},
            {Smily2(), pictures::kSmily2},
            {Smily3(), pictures::kSmily3},
            {Pfeilli2(), pictures::kPfeilli2},
            {Pfeilre2(), pictures::kPfeilre2},
            {SonivaraIcon(), pictures::kSonivaraIcon},
        };
        for (const auto& [pm, which] : held) {
            const QImage file = twice(which);
            QVERIFY2(!file.isNull(), qPrintable(pictures::FileName(which, 2)));
            QCOMPARE(pm.devicePixelRatio(), 2.0);
            QCOMPARE(pm.deviceIndependentSize().toSize(), file.size() / 2);
            QCOMPARE(argb(pm.toImage()), file);
        }
    }

    // The smiley on the window, the faces its paint draws, and the arrows of
    // the vote buttons are the "@2x" pictures, one to one.
    void windowDrawsTheTwiceFiles() {
        Services services;
        Fenster1 w(services);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPixmap shown = w.CanvasSmiley->grab();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(argb(shown.toImage()), twice(pictures::kSmily0));

        const pictures::Picture faces[] = {pictures::kSmily0, pictures::kSmily1, pictures::kSmily2,
                                           pictures::kSmily3};
        for (int status = 0; status < 4; ++status) {
            w.status = status;
            const QImage got = paintedBy([&](QPainter& g) { w.CanvasSmiley_Paint(g); }, QSize(70, 70), 2);
            QCOMPARE(argb(got), twice(faces[status]));
        }

        auto arrow = [](BevelButton* b) {
            return argb(b->icon().pixmap(b->iconSize(), b->devicePixelRatio()).toImage());
        };
        QCOMPARE(arrow(w.BevelButton1), twice(pictures::kPfeilre2));
        QCOMPARE(arrow(w.BevelButton2), twice(pictures::kPfeilli2));
    }

    // The lamps shrink the whole face, counted in the "@2x" file's pixels:
    // the 1x square of it would show only its top left quarter.
    void lampsShrinkTheWholeFace() {
        Services services;
        Fenster1 w(services);
        auto shrunk = [](const QImage& face) {
            return face.scaled(46, 46, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const QImage y = argb(paintedBy([&](QPainter& g) { w.CanvasY_Paint(g); }, QSize(23, 23), 2));
        const QImage n = argb(paintedBy([&](QPainter& g) { w.CanvasN_Paint(g); }, QSize(23, 23), 2));
        QVERIFY(distance(y, shrunk(twice(pictures::kSmily1))) < 15);
        QVERIFY(distance(n, shrunk(twice(pictures::kSmily2))) < 15);
        QVERIFY(distance(y, shrunk(twice(pictures::kSmily2))) > 30);
    }
};

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
