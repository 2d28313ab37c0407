/*
 * Small widgets and text helpers for the window. Text arrives with carriage returns and is
 * converted just before Qt shows it. The button handles its own pressed state and passes clicks on
 * as action, the canvas leaves its painting to a handler, and the image well centres one picture.
 */
#include "window/controls.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

// Swaps each CR for a line feed, one for one, so the length stays the same.
QString DisplayText(const QString& raw) {
    QString shown = raw;
    shown.replace(QChar(13), QChar(10));
    return shown;
}

void SetHelpTag(QWidget* w, const QString& raw) {
    const QString shown = DisplayText(raw);
    w->setToolTip(shown);
    w->setAccessibleDescription(shown);
}

Label::Label(QWidget* parent, bool multiline) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(multiline);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
}

void Label::setText(const QString& raw) {
    // The text is kept as given, CRs included; only the base class gets the converted copy.
    raw_ = raw;
    QLabel::setText(DisplayText(raw));
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

BevelButton::BevelButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &BevelButton::action);
}

QSize BevelButton::sizeHint() const {
    return {53, 24};
}

// Qt calls this on a click, and its default would toggle the button. Setting true keeps a second
// click from releasing it; newx does that with setValue(false).
void BevelButton::nextCheckState() {
    setChecked(true);
}

void BevelButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.features = QStyleOptionButton::None;
    // isDown() covers the time the mouse is held, before the click has set the checked state.
    if (isChecked() || isDown())
        opt.state |= QStyle::State_Sunken;
    else
        opt.state |= QStyle::State_Raised;
    if (isChecked())
        opt.state |= QStyle::State_On;
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pm = icon().pixmap(iconSize(), mode, isChecked() ? QIcon::On : QIcon::Off);
    if (!pm.isNull()) {
        // Measured in logical pixels: a 32-pixel pixmap at ratio 2 counts as 16, and so sits 18
        // from the left in a width of 53.
        const QSize s = pm.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
    }
}

void Canvas::paintEvent(QPaintEvent*) {
    // Calling an empty std::function would throw.
    if (!onPaint)
        return;
    QPainter p(this);
    onPaint(p);
}

void ImageWell::setImage(const QPixmap& picture) {
    image_ = picture;
    update();
}

void ImageWell::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize s = image_.size();
    // Only a picture too large is scaled: 200x100 in a 100x100 well becomes 100x50, drawn at (0,
    // 25). A smaller one keeps its size.
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image_);
}
