#include "window/playerbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The slider counts in whole steps: a fraction of 0.25 is step 2500, and the finest seek is
// 1/10000 of the span.
constexpr int kSliderSteps = 10000;

enum class Glyph { Play, Stop, Speaker, SpeakerOff };

QIcon glyphIcon(Glyph glyph, const QColor& color) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (glyph) {
    case Glyph::Play: {
        QPainterPath path;
        path.moveTo(3, 1.5);
        path.lineTo(10.5, 6);
        path.lineTo(3, 10.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Stop:
        p.drawRect(QRectF(2.5, 2.5, 7, 7));
        break;
    case Glyph::Speaker:
    case Glyph::SpeakerOff: {
        QPainterPath path;
        path.moveTo(1, 4);
        path.lineTo(3.5, 4);
        path.lineTo(7, 1);
        path.lineTo(7, 11);
        path.lineTo(3.5, 8);
        path.lineTo(1, 8);
        path.closeSubpath();
        p.drawPath(path);
        // The horn was filled without an outline; the waves and the cross are strokes, so brush
        // and pen change roles here.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 1.2));
        if (glyph == Glyph::Speaker) {
            // Arc angles are in sixteenths of a degree: from -60 degrees through 120 puts the
            // middle at three o'clock, so the waves open to the right.
            p.drawArc(QRectF(5.5, 3, 4, 6), -60 * 16, 120 * 16);
            p.drawArc(QRectF(5.5, 1, 6, 10), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(8.5, 4), QPointF(11.5, 8));
            p.drawLine(QPointF(11.5, 4), QPointF(8.5, 8));
        }
        break;
    }
    }
    return QIcon(pm);
}

// A press on the track takes the handle to the point pressed, as the
// desktop's players do, instead of paging towards it; the handle can be
// dragged on from there.
class TrackStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton | Qt::MiddleButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QToolButton* barButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(PlayerBar::kHeight, PlayerBar::kHeight);
    b->setIconSize(QSize(12, 12));
    return b;
}

} // namespace

PlayerBar::PlayerBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    playButton_ = barButton(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kSliderSteps);
    slider_->setPageStep(kSliderSteps / 20);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setFixedHeight(kHeight);
    // Made after the slider, so that it is deleted after it too.
    auto* track = new TrackStyle;
    track->setParent(this);
    slider_->setStyle(track);
    slider_->installEventFilter(this);
    speaker_ = barButton(this);
    // The bar's controls show only glyphs; a screen reader needs words.
    slider_->setAccessibleName(QStringLiteral("position"));
    speaker_->setAccessibleName(QStringLiteral("volume"));
    row->addWidget(playButton_);
    row->addWidget(slider_, 1);
    row->addWidget(speaker_);

    volumePopup_ = new QFrame(this, Qt::Popup);
    volumePopup_->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(volumePopup_);
    col->setContentsMargins(2, 4, 2, 4);
    volumeSlider_ = new QSlider(Qt::Vertical, volumePopup_);
    volumeSlider_->setRange(0, 100);
    volumeSlider_->setValue(100);
    volumeSlider_->setFixedHeight(80);
    volumeSlider_->setAccessibleName(QStringLiteral("volume"));
    col->addWidget(volumeSlider_);

    connect(playButton_, &QToolButton::clicked, this, [this] {
        if (playing_)
            emit stopPressed();
        else
            emit playPressed();
    });
    connect(slider_, &QSlider::sliderReleased, this, &PlayerBar::seekFromSlider);
    connect(slider_, &QSlider::valueChanged, this, [this] {
        // A press moves the handle before it holds it: the sound goes there
        // once, when the press ends.
        if (!followingSound_ && !slider_->isSliderDown() && !pressing_)
            seekFromSlider();
    });
    connect(speaker_, &QToolButton::clicked, this, [this] {
        const QPoint at = speaker_->mapToGlobal(QPoint(0, 0));
        volumePopup_->adjustSize();
        volumePopup_->move(at.x(), at.y() - volumePopup_->height());
        volumePopup_->show();
    });
    connect(volumeSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!showingVolume_)
            emit volumeChanged(v / 100.0);
    });

    setPlaying(false);
    showVolume();
}

void PlayerBar::setPlaying(bool playing) {
    playing_ = playing;
    playButton_->setIcon(
        glyphIcon(playing ? Glyph::Stop : Glyph::Play, palette().color(QPalette::ButtonText)));
    playButton_->setAccessibleName(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
}

void PlayerBar::setPosition(double fraction) {
    if (slider_->isSliderDown())
        return;
    // NaN would pass through clamp and has no meaningful rounding, so anything not finite goes to
    // the start.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // setValue emits valueChanged before it returns; without the flag each update of the position
    // would ask for a seek.
    followingSound_ = true;
    slider_->setValue(int(std::lround(f * kSliderSteps)));
    followingSound_ = false;
}

void PlayerBar::setVolume(double volume) {
    // The exact value is kept beside the slider's rounded one: 0.004 puts the slider at 0, yet the
    // icon still shows a sounding speaker.
    volume_ = volume;
    const int v = int(std::lround(volume * 100));
    if (volumeSlider_->value() != v) {
        showingVolume_ = true;
        volumeSlider_->setValue(v);
        showingVolume_ = false;
    }
    showVolume();
}

QSize PlayerBar::sizeHint() const {
    return QSize(200, kHeight);
}

bool PlayerBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == slider_) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            pressing_ = true;
        else if (e->type() == QEvent::MouseButtonRelease)
            pressing_ = static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton;
    }
    return QWidget::eventFilter(watched, e);
}

void PlayerBar::seekFromSlider() {
    emit seekRequested(double(slider_->value()) / kSliderSteps);
}

void PlayerBar::showVolume() {
    const QColor c = palette().color(QPalette::ButtonText);
    // volume_ is written by setVolume alone, so moving the popup's slider changes this icon once
    // the receiver of volumeChanged calls setVolume.
    speaker_->setIcon(glyphIcon(volume_ > 0 ? Glyph::Speaker : Glyph::SpeakerOff, c));
}
