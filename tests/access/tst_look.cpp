// How the window looks on other desktops: a dark palette, larger desktop
// fonts, long file names at the smallest width. Judged from the grabbed
// pixels: every label's text lies whole inside its rectangle and stands out
// from what lies behind it, and a disabled vote button's arrow still shows.
// Set SONIVARA_LOOK_DIR to keep the pictures.
#include "flowfixture.h"
#include "widgets/controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

QPalette darkPalette() {
    const QColor window(0x2A, 0x2A, 0x2A), base(0x1E, 0x1E, 0x1E), text(0xE0, 0xE0, 0xE0);
    QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(120), text, text, base,
               window);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x60, 0x60, 0x60));
    return p;
}

double luminance(QRgb c) {
    return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0;
}

// What a label's text looks like in its rectangle.
struct Ink {
    int pixels = 0;      // pixels that are not background
    QString edges;       // the sides where ink touches the outermost ring: text cut by the rectangle
    double contrast = 0; // the largest luminance difference from the background
    qsizetype lines = 0; // bands of rows with ink, separated by rows without
};

Ink inkIn(const QImage& img) {
    Ink ink;
    const QRgb bg = flow::background(img);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (!flow::isInk(c, bg))
                continue;
            ++ink.pixels;
            const std::pair<bool, QChar> sides[] = {
                {x == 0, u'L'}, {y == 0, u'T'}, {x == img.width() - 1, u'R'}, {y == img.height() - 1, u'B'}};
            for (const auto& [on, side] : sides)
                if (on && !ink.edges.contains(side))
                    ink.edges += side;
            ink.contrast = std::max(ink.contrast, std::abs(luminance(c) - luminance(bg)));
        }
    }
    ink.lines = flow::inkBands(img).size();
    return ink;
}

// The part of a grab of window that shows w.
QImage part(const QImage& shot, QWidget* window, QWidget* w) {
    const qreal dpr = shot.devicePixelRatio();
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return shot.copy(QRect((r.topLeft() * dpr), r.size() * dpr));
}

} // namespace

class TstLook : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString longA_, longB_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Names far wider than the label at the smallest width.
        longA_ = dir_.filePath(QStringLiteral("a recording of the first movement, take seven, mastered.wav"));
        longB_ =
            dir_.filePath(QStringLiteral("a recording of the first movement, take seven, compressed.wav"));
        QVERIFY(flow::makeTone(longA_, 440, 1) && flow::makeTone(longB_, 660, 1));
    }

    void labelsWholeAndVisible_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("desktopPoints"); // 0: the platform's own size
        for (bool dark : {false, true})
            for (int pt : {0, 10, 11, 12})
                QTest::addRow("%s, %s", dark ? "dark" : "light",
                              pt ? qPrintable(QStringLiteral("%1 pt").arg(pt)) : "default font")
                    << dark << pt;
    }
    void labelsWholeAndVisible() {
        QFETCH(bool, dark);
        QFETCH(int, desktopPoints);
        const QPalette oldPalette = QApplication::palette();
        const QFont oldFont = QApplication::font();
        auto restore = qScopeGuard([&] {
            QApplication::setPalette(oldPalette);
            QApplication::setFont(oldFont);
        });
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        if (desktopPoints) {
            QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            f.setPointSize(desktopPoints);
            QApplication::setFont(f);
        }

        flow::Window w;
        w->resize(390, w->height());
        QVERIFY(w.dropFiles({longA_, longB_}));
        // A vote before X: the message goes on a third line under the names.
        w->BevelButton1->click();
        QVERIFY(w->StaticText1->text().endsWith(QStringLiteral("Don't guess!")));
        w->Zeit->setText(QStringLiteral("88:88"));
        w->Yes->setText(QStringLiteral("20")); // the widest count
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const QImage shot = w->grab().toImage();
        if (const QString keep = qEnvironmentVariable("SONIVARA_LOOK_DIR"); !keep.isEmpty())
            shot.save(QStringLiteral("%1/%2.png").arg(keep, QString::fromLatin1(QTest::currentDataTag())));

        const struct {
            Label* label;
            int lines;
        } labels[] = {{w->StaticText1, 3}, {w->Yes, 1}, {w->No, 1}, {w->Zeit, 1}};
        for (const auto& [label, lines] : labels) {
            const Ink ink = inkIn(part(shot, w.w.get(), label));
            const QByteArray what = label->objectName().toLatin1();
            QVERIFY2(ink.pixels > 0, what + " shows nothing");
            QVERIFY2(ink.contrast > 0.45, what + ": text too close to its background");
            QVERIFY2(ink.edges.isEmpty(), what + ": text cut by its rectangle at " + ink.edges.toLatin1());
            QVERIFY2(ink.lines == lines,
                     what + QByteArray(" shows ") + QByteArray::number(ink.lines) + " lines");
        }
        // The whole names are still there for a screen reader.
        const QString name = w->StaticText1->accessibleName();
        QVERIFY2(name.contains(QFileInfo(longA_).fileName()) && name.contains(QFileInfo(longB_).fileName()),
                 qPrintable(name));

        // A disabled vote button: its arrow against the same button without it.
        QVERIFY(!w->BevelButton1->isEnabled());
        const QImage withArrow = part(shot, w.w.get(), w->BevelButton1);
        const QIcon arrow = w->BevelButton1->icon();
        w->BevelButton1->setIcon(QIcon());
        const QImage without = part(w->grab().toImage(), w.w.get(), w->BevelButton1);
        w->BevelButton1->setIcon(arrow);
        double arrowContrast = 0;
        for (int y = 0; y < withArrow.height(); ++y)
            for (int x = 0; x < withArrow.width(); ++x)
                arrowContrast = std::max(arrowContrast, std::abs(luminance(withArrow.pixel(x, y)) -
                                                                 luminance(without.pixel(x, y))));
        QVERIFY2(arrowContrast > 0.25, qPrintable(QStringLiteral("arrow contrast %1").arg(arrowContrast)));
    }
};

QTEST_MAIN(TstLook)
#include "tst_look.moc"
