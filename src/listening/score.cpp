// The score: two bars with their counters, the smiley and the two faces.
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/pictures.h"

#include <QPainter>
#include <QProgressBar>

void Fenster1::ResetStats() {
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
    Yes->setText(QStringLiteral("0"));
    No->setText(QStringLiteral("0"));
    status = 0;
    Zeit->setText(QString());
    RefreshSmiley();
}

void Fenster1::PushButtonR_Action() {
    ResetStats();
}

namespace {

// The smiley for a status: nothing for a status outside 0 to 3.
void drawFace(QPainter& g, int32_t status) {
    QPixmap face;
    switch (status) {
    case 0:
        face = Smily0();
        break;
    case 1:
        face = Smily1();
        break;
    case 2:
        face = Smily2();
        break;
    case 3:
        face = Smily3();
        break;
    default:
        return;
    }
    if (!face.isNull())
        g.drawPixmap(0, 0, face);
}

} // namespace

void Fenster1::CanvasSmiley_Paint(QPainter& g) {
    drawFace(g, status);
}

void Fenster1::RefreshSmiley() {
    // The face is decided now. PlayFile sets status to 1 right after newx,
    // before the paint this asks for has happened; that paint must still
    // show the new trial's face.
    smileyFace_ = status;
    CanvasSmiley->update();
}

void Fenster1::PaintSmiley(QPainter& g) {
    if (smileyFace_)
        drawFace(g, *smileyFace_);
    else
        CanvasSmiley_Paint(g);
}

namespace {

// The 70 x 70 face at the picture's top left, shrunk to a 23 x 23 lamp. The
// source is counted in the picture's own pixels: twice as many in its "@2x" form.
void drawLamp(QPainter& g, const QPixmap& face) {
    if (face.isNull())
        return;
    const qreal side = 70 * face.devicePixelRatio();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawPixmap(QRectF(0, 0, 23, 23), face, QRectF(0, 0, side, side));
}

} // namespace

void Fenster1::CanvasY_Paint(QPainter& g) {
    drawLamp(g, Smily1());
}

void Fenster1::CanvasN_Paint(QPainter& g) {
    drawLamp(g, Smily2());
}
