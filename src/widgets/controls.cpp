#include "widgets/controls.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

QFont SystemFont(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(pixelSize);
    return f;
}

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
    raw_ = raw;
    present();
}

void Label::setElideLines(bool on) {
    elide_ = on;
    setWordWrap(wordWrap() && !on);
    present();
}

void Label::setNameFormat(const QString& format) {
    nameFormat_ = format;
    present();
}

void Label::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    if (elide_)
        present();
}

void Label::present() {
    const QString full = DisplayText(raw_);
    QString shown = full;
    if (elide_) {
        QStringList lines = full.split(QChar(10));
        const QFontMetrics metrics(font());
        for (QString& line : lines)
            line = metrics.elidedText(line, Qt::ElideMiddle, contentsRect().width() - 2 * margin());
        shown = lines.join(QChar(10));
    }
    // Without a name of its own a label is called by its shown text, and
    // QLabel::setText reports each change of it as NameChanged.
    QString name;
    if (!nameFormat_.isEmpty())
        name = nameFormat_.arg(full);
    else if (shown != full)
        name = full;
    if (name != accessibleName())
        setAccessibleName(name);
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

namespace {

// Qt would present a checkable button as a check box whose only action flips
// its state without a click. A vote button is a push button that stays down,
// and pressing it through the accessibility tree must cast the vote.
class BevelButtonAccessible : public QAccessibleWidget {
public:
    explicit BevelButtonAccessible(BevelButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = s.pressed = button()->value();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction())
            button()->click(); // does nothing while disabled
        else
            QAccessibleWidget::doAction(action);
    }

private:
    BevelButton* button() const { return static_cast<BevelButton*>(widget()); }
};

QAccessibleInterface* bevelButtonAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("BevelButton") && object && object->isWidgetType())
        return new BevelButtonAccessible(static_cast<BevelButton*>(object));
    return nullptr;
}

} // namespace

BevelButton::BevelButton(QWidget* parent) : QAbstractButton(parent) {
    static const bool accessibleRegistered = (QAccessible::installFactory(bevelButtonAccessible), true);
    Q_UNUSED(accessibleRegistered);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &BevelButton::action);
}

QSize BevelButton::sizeHint() const {
    return {53, 24};
}

void BevelButton::nextCheckState() {
    setChecked(true);
}

void BevelButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.features = QStyleOptionButton::None;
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
        const QSize s = pm.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
    }
}

void Canvas::paintEvent(QPaintEvent*) {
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
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image_);
}
