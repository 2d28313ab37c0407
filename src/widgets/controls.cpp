#include "widgets/controls.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

QFont SystemFont(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(pixelSize);
    return f;
}

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

// Marks that change the direction of the text around them instead of showing.
bool isDirectionalFormat(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// What shows for a code unit that is not part of a surrogate pair. Every
// stand-in is the replacement character, which the desktop's usual fonts
// draw; a picture of a control code (a newline's "␊") came out as an empty
// box, which says nothing.
QChar shownAs(char16_t c) {
    const bool acts = QChar::isSurrogate(c) || c < 0x20 || (c >= 0x7F && c < 0xA0) ||
                      c == QChar::LineSeparator || c == QChar::ParagraphSeparator || isDirectionalFormat(c);
    return acts ? QChar(kReplacement) : QChar(c);
}

// Each line of several is isolated, so that no line's direction carries over
// to the next: a name in a right-to-left script on the A line leaves the B
// line as it is, and each line keeps its own order on a desktop laid out
// from right to left.
QStringList isolatedLines(QStringList lines) {
    for (QString& line : lines)
        line = kFirstStrongIsolate + line + kPopDirectionalIsolate;
    return lines;
}

QString fitted(const QString& text, int width, const QFontMetrics& metrics) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, Qt::ElideMiddle, width);
}

// line in width pixels, keeping kept in view: what lies before and after it
// share the room left, each shortened in its own middle, and the one that
// needs less gives the rest to the other. A kept part too wide by itself
// keeps at least where it begins.
QString shortened(const QString& line, const std::optional<std::pair<qsizetype, qsizetype>>& kept,
                  const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    if (!kept)
        return metrics.elidedText(line, Qt::ElideMiddle, width);
    const QString head = line.left(kept->first);
    const QString middle = line.mid(kept->first, kept->second - kept->first);
    const QString tail = line.mid(kept->second);
    const int middleWidth = metrics.horizontalAdvance(middle);
    const int headWidth = metrics.horizontalAdvance(head);
    const int tailWidth = metrics.horizontalAdvance(tail);
    // The parts are measured one by one; ellipses and kerning make their sum
    // a guess, so the room shrinks until the whole line fits.
    for (int room = width; room > 0; room -= 2) {
        QString shown;
        if (middleWidth > room * 2 / 3) {
            const QString before = fitted(head, room / 3, metrics);
            shown = before + metrics.elidedText(middle + tail, Qt::ElideRight,
                                                room - metrics.horizontalAdvance(before));
        } else {
            const int free = room - middleWidth;
            int headRoom = free / 2;
            int tailRoom = free - headRoom;
            if (headWidth < headRoom) {
                tailRoom += headRoom - headWidth;
                headRoom = headWidth;
            } else if (tailWidth < tailRoom) {
                headRoom += tailRoom - tailWidth;
                tailRoom = tailWidth;
            }
            shown = fitted(head, headRoom, metrics) + middle + fitted(tail, tailRoom, metrics);
        }
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    return metrics.elidedText(line, Qt::ElideMiddle, width);
}

} // namespace

QStringList ShownLines(const QString& raw) {
    QStringList lines{QString()};
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i].unicode();
        if (c == 13) {
            lines.append(QString());
        } else if (QChar::isHighSurrogate(c) && i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
            lines.last() += raw[i];
            lines.last() += raw[++i];
        } else {
            lines.last() += shownAs(c);
        }
    }
    return lines;
}

QString DisplayText(const QString& raw) {
    return ShownLines(raw).join(u'\n');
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

void Label::setKeptPart(KeptPart part) {
    keptPart_ = std::move(part);
    present();
}

void Label::setNameFormat(const QString& format) {
    nameFormat_ = format;
    present();
}

void Label::setFitting(int smallestPixels) {
    if (!smallestPixels_)
        given_ = font();
    smallestPixels_ = smallestPixels;
    present();
}

// Whether shown, set in f, lies within the label as QLabel draws it (word
// wrapped, from the top left of its contents) and clear of every control
// placed on the label: a line beside a control must end before it.
bool Label::fits(const QFont& f, const QString& shown) const {
    const QRect room = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const int flags = int(alignment()) | Qt::TextWordWrap;
    const QFontMetrics metrics(f);
    if (metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, shown).height() > room.height())
        return false;
    QList<QRect> controls;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            controls << child->geometry().translated(-room.topLeft());
    if (controls.isEmpty())
        return true;
    // The lines as QPainter::drawText places them: one layout, each line on
    // a whole pixel below the leading.
    QString text = shown;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool clear = true;
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && clear; line = layout.createLine()) {
        line.setLineWidth(room.width());
        y = std::ceil(y + metrics.leading());
        const QRectF ink(0, y, line.naturalTextWidth(), line.height());
        y += line.height();
        for (const QRect& c : controls)
            clear = clear && !ink.intersects(c);
    }
    layout.endLayout();
    return clear;
}

void Label::fit(const QString& shown) {
    QFont f = given_;
    const int largest = given_.pixelSize() > 0 ? given_.pixelSize() : QFontInfo(given_).pixelSize();
    for (int px = largest; px >= smallestPixels_; --px) {
        f.setPixelSize(px);
        if (px == smallestPixels_ || fits(f, shown))
            break;
    }
    if (f != font()) {
        fitting_ = true;
        setFont(f);
        fitting_ = false;
    }
}

bool Label::event(QEvent* e) {
    if (e->type() == QEvent::FontChange && smallestPixels_ && !fitting_) {
        // Asked for from outside: the text is fitted anew from this font.
        const bool handled = QLabel::event(e);
        given_ = font();
        present();
        return handled;
    }
    if (e->type() == QEvent::ToolTip && shortened_) {
        // Rich text, so that a name is shown as it is and never read as markup.
        const QString whole = toolTip() + u'\n' + isolatedLines(ShownLines(raw_)).join(u'\n');
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                           Qt::convertFromPlainText(whole, Qt::WhiteSpacePre), this);
        return true;
    }
    return QLabel::event(e);
}

void Label::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    if (elide_ || smallestPixels_)
        present();
}

void Label::present() {
    const QStringList lines = ShownLines(raw_);
    const QString full = lines.join(u'\n');
    QStringList shown = lines;
    shortened_ = false;
    if (elide_) {
        const QFontMetrics metrics(font());
        const int width = contentsRect().width() - 2 * margin();
        for (QString& line : shown) {
            QString inWidth =
                shortened(line, keptPart_ ? keptPart_(line, lines) : std::nullopt, metrics, width);
            shortened_ = shortened_ || inWidth != line;
            line = std::move(inWidth);
        }
    }
    const QString text = (shown.size() > 1 ? isolatedLines(shown) : shown).join(u'\n');
    // A shortened line already fits its width; only a wrapped text is fitted.
    if (smallestPixels_ && !elide_)
        fit(text);
    // Without a name of its own a label is called by its shown text, and
    // QLabel::setText reports each change of it as NameChanged.
    QString name;
    if (!nameFormat_.isEmpty())
        name = nameFormat_.arg(full);
    else if (text != full)
        name = full;
    if (name != accessibleName())
        setAccessibleName(name);
    if (text != QLabel::text())
        QLabel::setText(text);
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
    // Laid out at the picture's own size, however dense its pixels.
    QSize s = image_.deviceIndependentSize().toSize();
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image_);
}
