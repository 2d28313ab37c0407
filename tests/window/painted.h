#pragma once

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <functional>

// What a paint function draws on a clear canvas of the given size, at a
// device pixel ratio (twice the pixels at 2).
inline QImage paintedBy(const std::function<void(QPainter&)>& paint, QSize size, qreal ratio = 1) {
    QImage img(size * ratio, QImage::Format_ARGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint(p);
    p.end();
    return img;
}

// How far two pictures of one size are apart: the mean difference of a
// channel (alpha and the premultiplied colours, so that the colour of a clear
// pixel does not count), from 0 to 255.
inline double distance(const QImage& a, const QImage& b) {
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            sum += std::abs(qRed(u) - qRed(v)) + std::abs(qGreen(u) - qGreen(v)) +
                   std::abs(qBlue(u) - qBlue(v)) + std::abs(qAlpha(u) - qAlpha(v));
        }
    return sum / (4.0 * p.width() * p.height());
}
