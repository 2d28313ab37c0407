#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QPainter;

// "System" and "Chicago" both mean the platform's UI family. The stored sizes
// come from a 72-dpi design whose geometry is in pixels, so a size is taken
// in pixels: 12 pt on a 96-dpi screen would not fit the 13-pixel counters.
// The desktop's own size must not reach the controls either, for the same
// reason: whatever it is, the places stay where they are.
QFont SystemFont(int pixelSize);

// Texts of this program separate lines with a carriage return (code 13),
// which Qt shows as nothing, and may carry file names, whose characters are
// not ours to act on. So anything shown goes through this: the lines of raw,
// with every character that would act on the text rather than show (another
// control code, a mark of writing direction, a line or paragraph separator)
// and every lone surrogate (a byte of a file name that is no text) shown as
// the replacement character. One character stands for one, so a place in a
// line stays where it was.
QStringList ShownLines(const QString& raw);
// The shown lines as one text, for tool tips and screen readers.
QString DisplayText(const QString& raw);

// Sets a control's help tag: its tool tip and its accessible description.
void SetHelpTag(QWidget* w, const QString& raw);

// A label that keeps the text it was given (with CRs) and shows every CR as a
// line break. Always plain text: a file named "<b>x</b>.wav" must show as is.
class Label : public QLabel {
    Q_OBJECT

public:
    explicit Label(QWidget* parent = nullptr, bool multiline = false);

    QString text() const { return raw_; }
    void setText(const QString& raw);

    // A line too wide for the label loses its middle to an ellipsis instead
    // of wrapping onto the lines below; a screen reader still hears it whole,
    // and the pointer's tool tip shows it whole below the help tag.
    void setElideLines(bool on);
    // The part of a shown line that must stay in view when the line is
    // shortened, as [first, last) (first == last: the place between two
    // characters), given the line and all the label's shown lines; nothing
    // when any part may go. Without it a line loses its middle.
    using KeptPart =
        std::function<std::optional<std::pair<qsizetype, qsizetype>>(const QString&, const QStringList&)>;
    void setKeptPart(KeptPart part);
    // Whether a line is shown shortened now.
    bool isShortened() const { return shortened_; }
    // The accessible name for the shown text, "%1" standing for the text.
    // Without one the name is the text itself.
    void setNameFormat(const QString& format);
    // For a multi-line label whose text must show whole: from now on the
    // text is set in the font the label is given (setFont) where that fits,
    // and otherwise in the largest pixel size of that font, down to
    // smallestPixels, at which every line lies within the label and clear
    // of the controls placed on it; font() is then that smaller font. Where
    // even smallestPixels does not fit, the text is cut at the bottom
    // rather than made smaller still. Call it once the controls that lie on
    // the label are in their places.
    void setFitting(int smallestPixels);
    // The font the label was given, before any fitting.
    QFont givenFont() const { return smallestPixels_ ? given_ : font(); }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void present();

    void fit(const QString& shown);
    bool fits(const QFont& f, const QString& shown) const;

    QString raw_;
    QString nameFormat_;
    KeptPart keptPart_;
    bool elide_ = false;
    bool shortened_ = false;
    int smallestPixels_ = 0; // 0: the text is not fitted
    QFont given_;            // what setFont asked for, while fitted
    bool fitting_ = false;   // the font changes because of a fit
};

// A white area without a border.
class Rectangle : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A sticky button: a click presses it and it stays pressed until the program
// releases it; clicking a pressed button does not release it.
class BevelButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit BevelButton(QWidget* parent = nullptr);

    bool value() const { return isChecked(); }
    void setValue(bool pressed) { setChecked(pressed); }

    QSize sizeHint() const override;

signals:
    void action(); // every click, whether or not it changed the value

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* e) override;
};

// A widget whose painting is done by a handler of its window.
class Canvas : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    std::function<void(QPainter&)> onPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Shows one picture, scaled down to fit and centred.
class ImageWell : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    void setImage(const QPixmap& picture);
    QPixmap image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap image_;
};
