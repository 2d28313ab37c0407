// Renders the program's icon at the sizes the desktop's icon theme expects.
// Usage: sonivara-iconsizes INPUT OUTDIR NAME SIZE...
// Writes OUTDIR/SIZExSIZE/apps/NAME.png for each size.
//
// From 48 pixels up the large icon is scaled down. Below that, scaling
// smears its waves and cross into grey, so the small sizes are drawn pixel by
// pixel after the same design: a dark blue rounded square, a yellow and a
// green wave, a white X.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

const QColor kBack(0x20, 0x40, 0x70);
const QColor kYellow(0xff, 0xd8, 0x4d);
const QColor kGreen(0x7e, 0xd9, 0x57);
const QColor kCross(0xff, 0xff, 0xff);

// One hand-fitted layout per small size, in whole pixels.
struct Small {
    int size;
    int inset, radius;       // the rounded square
    int waveLeft, waveWidth; // columns the waves cover: two periods
    double amplitude;        // a wave's rows: top .. top + round(2 * amplitude) + thickness - 1
    int thickness;
    int yellowTop, greenTop;       // first row of each wave
    int crossLeft, crossTop;       // the X's box
    int crossSide, crossThickness; // its side and the width of its strokes, in pixels along a row
};

constexpr Small kSmall[] = {
    {16, 0, 3, 2, 12, 1, 1, 2, 6, 5, 10, 5, 1},
    {22, 0, 4, 3, 16, 1.5, 2, 3, 9, 8, 15, 6, 2},
    {24, 0, 4, 3, 18, 1.5, 2, 4, 10, 9, 16, 6, 2},
    {32, 1, 6, 4, 24, 2, 2, 6, 14, 12, 22, 8, 3},
};

void fill(QImage& img, int x, int y, int w, int h, const QColor& c) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            if (col >= 0 && row >= 0 && col < img.width() && row < img.height())
                img.setPixelColor(col, row, c);
}

// A sine sampled once per column and rounded to whole rows, so each column
// is sharp; where it steps by more than a row the gap is filled.
void wave(QImage& img, const Small& s, int top, const QColor& c) {
    const int period = s.waveWidth / 2;
    int previous = 0;
    for (int i = 0; i < s.waveWidth; ++i) {
        const double phase = 2 * std::numbers::pi * i / period;
        const int offset = int(std::lround(s.amplitude - s.amplitude * std::sin(phase)));
        int from = offset, to = offset;
        if (i > 0 && std::abs(offset - previous) > 1) {
            from = std::min(offset, previous + 1);
            to = std::max(offset, previous - 1);
        }
        fill(img, s.waveLeft + i, top + from, 1, to - from + s.thickness, c);
        previous = offset;
    }
}

QImage drawSmall(const Small& s) {
    QImage img(s.size, s.size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        // Only the corners are smoothed; every other edge lies on the grid.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kBack);
        QPainterPath square;
        square.addRoundedRect(QRectF(s.inset, s.inset, s.size - 2 * s.inset, s.size - 2 * s.inset), s.radius,
                              s.radius);
        p.drawPath(square);
    }
    wave(img, s, s.yellowTop, kYellow);
    wave(img, s, s.greenTop, kGreen);
    for (int i = 0; i < s.crossSide; ++i) {
        const int y = s.crossTop + i;
        fill(img, s.crossLeft + i - (s.crossThickness - 1) / 2, y, s.crossThickness, 1, kCross);
        fill(img, s.crossLeft + s.crossSide - 1 - i - s.crossThickness / 2, y, s.crossThickness, 1, kCross);
    }
    return img;
}

QImage render(const QImage& icon, int size) {
    for (const Small& s : kSmall)
        if (s.size == size)
            return drawSmall(s);
    return icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: %s INPUT OUTDIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    QImageReader reader(args[1]);
    const QImage icon = reader.read();
    if (icon.isNull()) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args[1]), qPrintable(reader.errorString()));
        return 1;
    }
    for (int i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "bad size %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, args[3]);
        if (!QDir().mkpath(dir) || !render(icon, size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
