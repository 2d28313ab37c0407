// Draws the program's seven pictures at a scale of the sizes the program
// shows them at (70 x 70 smileys, 36 x 16 arrows, the 128 x 128 icon), after
// the design of the ones in resources/: the pictures at scale 2 are those
// files' "@2x" companions, which the window uses on a screen of twice the
// density. Usage: sonivara-pictures OUTDIR SCALE
// Writes OUTDIR/NAME.png for each picture's file name (Smily 0.gif.png ...);
// tools/pictures.sh makes the GIFs of them.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

const QColor kInk(40, 40, 40);
const QColor kArrow(50, 50, 50);

// A painter on a picture of the given size in the design's units.
QImage canvas(int width, int height, int scale, const QColor& background) {
    QImage img(width * scale, height * scale, QImage::Format_ARGB32);
    img.fill(background);
    return img;
}

QPen stroke(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sine from x to x_end around a centre line, rising first.
QPainterPath sine(qreal x, qreal xEnd, qreal centre, qreal amplitude, qreal period) {
    QPainterPath path;
    const int steps = int(std::ceil((xEnd - x) * 4));
    for (int i = 0; i <= steps; ++i) {
        const qreal at = x + (xEnd - x) * i / steps;
        const QPointF point(at, centre - amplitude * std::sin(2 * std::numbers::pi * (at - x) / period));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    return path;
}

// The smileys share a face: a filled circle with a dark rim on white.
QImage face(int scale, const QColor& fill, const std::function<void(QPainter&)>& features) {
    QImage img = canvas(70, 70, scale, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(stroke(kInk, 3));
    p.setBrush(fill);
    p.drawEllipse(QPointF(35, 35), 31, 31);
    p.setPen(Qt::NoPen);
    features(p);
    return img;
}

void roundEyes(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(26, 27), 4, 5);
    p.drawEllipse(QPointF(44, 27), 4, 5);
}

// A mouth from one corner to the other through a control point.
void mouth(QPainter& p, QPointF left, QPointF control, QPointF right) {
    QPainterPath path(left);
    path.quadTo(control, right);
    p.setPen(stroke(kInk, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QImage smiley0(int scale) {
    return face(scale, QColor(255, 216, 77), [](QPainter& p) {
        roundEyes(p);
        p.setPen(stroke(kInk, 4));
        p.drawLine(QPointF(23, 47), QPointF(47, 47));
    });
}

QImage smiley1(int scale) {
    return face(scale, QColor(126, 217, 87), [](QPainter& p) {
        roundEyes(p);
        mouth(p, {20, 41.5}, {35, 61}, {50, 41.5});
    });
}

QImage smiley2(int scale) {
    return face(scale, QColor(255, 123, 107), [](QPainter& p) {
        roundEyes(p);
        mouth(p, {20, 53.5}, {35, 38}, {50, 53.5});
    });
}

// Guessed: raised brows, wide eyes with a gleam, a wavering mouth.
QImage smiley3(int scale) {
    return face(scale, QColor(182, 156, 255), [](QPainter& p) {
        p.setPen(stroke(kInk, 4));
        p.setBrush(Qt::NoBrush);
        QPainterPath brows(QPointF(18, 15));
        brows.quadTo(QPointF(23, 11), QPointF(29, 12));
        brows.moveTo(52, 15);
        brows.quadTo(QPointF(47, 11), QPointF(41, 12));
        p.drawPath(brows);
        p.setPen(Qt::NoPen);
        for (const qreal x : {24.5, 44.5}) {
            p.setBrush(kInk);
            p.drawEllipse(QPointF(x, 26.5), 4.5, 4.5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x - 1.5, 26.5), 1.8, 1.8);
        }
        p.setPen(stroke(kInk, 4));
        p.drawPath(sine(19.25, 50, 48.5, 2.5, 15));
    });
}

// The right arrow; the left one is its mirror image.
QImage arrow(int scale, bool left) {
    QImage img = canvas(36, 16, scale, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    if (left) {
        p.translate(36, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    p.drawRect(QRectF(2, 5.5, 21, 5));
    p.drawPolygon(QPolygonF({QPointF(22, 1), QPointF(33.4, 8), QPointF(22, 15)}));
    return img;
}

// A dark blue rounded square, a yellow and a green wave, a white X.
QImage icon(int scale) {
    QImage img = canvas(128, 128, scale, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x40, 0x70));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(QColor(0xff, 0xd8, 0x4d), 7));
    p.drawPath(sine(16, 112, 40, 11.5, 48));
    p.setPen(stroke(QColor(0x7e, 0xd9, 0x57), 7));
    p.drawPath(sine(16, 112, 70.5, 9, 48));
    p.setPen(stroke(Qt::white, 8));
    p.drawLine(QPointF(50, 92), QPointF(77, 115));
    p.drawLine(QPointF(77, 92), QPointF(50, 115));
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int scale = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || scale <= 0) {
        std::fprintf(stderr, "usage: %s OUTDIR SCALE\n", argv[0]);
        return 2;
    }
    const std::pair<const char*, QImage> pictures[] = {
        {"Smily 0.gif", smiley0(scale)},    {"Smily 1.gif", smiley1(scale)},
        {"Smily 2.gif", smiley2(scale)},    {"Smily 3.gif", smiley3(scale)},
        {"Pfeil_li 2", arrow(scale, true)}, {"Pfeil_re2", arrow(scale, false)},
        {"Sonivara-Icon", icon(scale)},
    };
    if (!QDir().mkpath(args[1]))
        return 1;
    for (const auto& [name, image] : pictures) {
        const QString file = QDir(args[1]).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
