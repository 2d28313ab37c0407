/*
 * Runs the bar and turns its clicks and slider moves into voices on an audio output. Each start
 * makes a new Voice at the stored position and hands it to the output; while it plays, the current
 * position is that start plus what has been heard, and a timer moves the slider after it. A seek
 * during play replaces the voice instead of moving it. The end of a voice comes back through the
 * end notice and counts only if it carries the number of the latest start. A stop and an end both
 * store the final position before the voice is dropped.
 */
#include "media/movieplayer.h"

#include "media/audiooutput.h"
#include "media/movie.h"
#include "media/voice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace media {

namespace {

constexpr int kBarHeight = 14;
constexpr int kSliderSteps = 10000;
// How often the slider follows the sound while it plays.
constexpr int kRefreshMs = 50;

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
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 1.2));
        if (glyph == Glyph::Speaker) {
            // Qt measures arc angles in sixteenths of a degree, counterclockwise from three
            // o'clock: starting at -60 and spanning 120 degrees gives a wave that bulges to the
            // right, away from the speaker.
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

QToolButton* barButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(kBarHeight, kBarHeight);
    b->setIconSize(QSize(12, 12));
    return b;
}

} // namespace

class MoviePlayer::Private {
public:
    explicit Private(MoviePlayer* owner)
        : q(owner), notice(std::make_shared<EndNotice>(&receiver, [this](uint64_t g) { ended(g); })) {}

    MoviePlayer* q;
    QObject receiver; // ends are delivered to it, so never after it is gone
    std::shared_ptr<EndNotice> notice;
    std::shared_ptr<AudioOutput> output;
    std::shared_ptr<Movie> movie;
    // Held from startVoice() to dropVoice(). Those two leave playing alone, so their callers must
    // bring it in line.
    std::shared_ptr<Voice> voice;
    // Every start has a number of its own; an end that does not carry the
    // number of the start now playing belongs to an earlier one.
    uint64_t generation = 0;
    double position = 0; // while stopped; where the sound started while playing
    double scale = 0;
    double volume = 1;
    bool playing = false;

    QToolButton* playButton = nullptr;
    QSlider* slider = nullptr;
    QToolButton* speaker = nullptr;
    QFrame* volumePopup = nullptr;
    QSlider* volumeSlider = nullptr;
    QTimer refresh;
    bool followingSound = false; // the slider moves because the sound moved

    double duration() const { return movie ? movie->duration() : 0; }
    double span() const { return scale > 0 ? scale : duration(); }

    double clampToMovie(double seconds) const {
        if (!std::isfinite(seconds) || seconds < 0)
            return 0;
        // With a movie whose duration is 0 there is no end to clamp to, and min() would pin every
        // position to the beginning.
        return movie && duration() > 0 ? std::min(seconds, duration()) : (movie ? seconds : 0);
    }

    double livePosition() const {
        if (!playing || !voice)
            return position;
        // A start at 3 s with two seconds' worth of frames heard gives 5 s, cut to 4.5 s if the
        // movie is that long.
        const int64_t heard = voice->heard(output->playedFrames());
        return clampToMovie(position + double(heard) / AudioOutput::kRate);
    }

    void startVoice() {
        // Seconds become the movie's own samples: 1.5 s at 44100 Hz is sample 66150. The preroll
        // holds only the beginning, so it is passed for sample 0 alone.
        const int64_t startSample = std::llround(position * movie->sampleRate());
        voice = std::make_shared<Voice>(movie, startSample, float(volume),
                                        startSample == 0 ? prerollOf(*movie) : nullptr);
        // The notice and its number are set before the output gets the voice, so that even a very
        // short sound cannot end without them.
        voice->setEndNotice(notice, ++generation);
        output->start(voice);
    }

    void dropVoice() {
        if (!voice)
            return;
        output->stop(voice);
        voice.reset();
    }

    // If start 4 ends just as a seek makes start 5, the late notice carries 4 and is ignored.
    // After a plain stop the number still matches, which is why playing and voice are checked too.
    void ended(uint64_t g) {
        if (g == generation && playing && voice)
            reachedEnd();
    }

    void reachedEnd() {
        // The voice is asked for what was heard before it is dropped, and the signal comes last,
        // so that a slot sees a stopped player and may start it again.
        position = clampToMovie(position + double(voice->heard(Voice::kNever)) / AudioOutput::kRate);
        dropVoice();
        setPlaying(false);
        emit q->stopped();
    }

    // Changes only the flag, the timer and what the bar shows; voices and signals are left to the
    // callers. The flag goes first because showPosition() depends on it through livePosition().
    void setPlaying(bool on) {
        playing = on;
        if (on)
            refresh.start();
        else
            refresh.stop();
        playButton->setIcon(
            glyphIcon(on ? Glyph::Stop : Glyph::Play, q->palette().color(QPalette::ButtonText)));
        playButton->setAccessibleName(on ? QStringLiteral("Stop") : QStringLiteral("Play"));
        showPosition();
    }

    void showPosition() {
        // A slider held by the mouse is left where the user has it, though the sound moves on.
        if (slider->isSliderDown())
            return;
        const double s = span();
        // At 2 s in an 8 s movie the slider stands at 2500 of 10000; with a scale of 20 s it
        // stands at 1000. Positions beyond the scale stay at the right end.
        const int value =
            s > 0 ? int(std::lround(std::clamp(livePosition() / s, 0.0, 1.0) * kSliderSteps)) : 0;
        // setValue() emits valueChanged before it returns. Without the flag that would count as a
        // seek, and the refresh timer would keep restarting the sound.
        followingSound = true;
        slider->setValue(value);
        followingSound = false;
    }

    // With a scale longer than the movie the slider can point past the end: at full right, 20 s in
    // an 8 s movie is clamped to 8 s, and the slider jumps back to 4000.
    void seekFromSlider() { q->setPosition(double(slider->value()) / kSliderSteps * span()); }

    void showVolume() {
        const QColor c = q->palette().color(QPalette::ButtonText);
        speaker->setIcon(glyphIcon(volume > 0 ? Glyph::Speaker : Glyph::SpeakerOff, c));
    }
};

MoviePlayer::MoviePlayer(QWidget* parent, std::shared_ptr<AudioOutput> output)
    : QWidget(parent), d_(std::make_unique<Private>(this)) {
    d_->output = output ? std::move(output) : AudioOutput::device();

    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    d_->playButton = barButton(this);
    d_->slider = new QSlider(Qt::Horizontal, this);
    d_->slider->setRange(0, kSliderSteps);
    d_->slider->setPageStep(kSliderSteps / 20);
    d_->slider->setFocusPolicy(Qt::NoFocus);
    d_->slider->setFixedHeight(kBarHeight);
    d_->speaker = barButton(this);
    // The bar's controls show only glyphs; a screen reader needs words.
    d_->slider->setAccessibleName(QStringLiteral("position"));
    d_->speaker->setAccessibleName(QStringLiteral("volume"));
    row->addWidget(d_->playButton);
    row->addWidget(d_->slider, 1);
    row->addWidget(d_->speaker);

    d_->volumePopup = new QFrame(this, Qt::Popup);
    d_->volumePopup->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(d_->volumePopup);
    col->setContentsMargins(2, 4, 2, 4);
    d_->volumeSlider = new QSlider(Qt::Vertical, d_->volumePopup);
    d_->volumeSlider->setRange(0, 100);
    // Matches the initial volume of 1, and is set before the signal is connected, so it does not
    // call setVolume().
    d_->volumeSlider->setValue(100);
    d_->volumeSlider->setFixedHeight(80);
    d_->volumeSlider->setAccessibleName(QStringLiteral("volume"));
    col->addWidget(d_->volumeSlider);

    d_->refresh.setInterval(kRefreshMs);
    connect(&d_->refresh, &QTimer::timeout, this, [this] { d_->showPosition(); });
    connect(d_->playButton, &QToolButton::clicked, this, [this] { isPlaying() ? stop() : play(); });
    connect(d_->slider, &QSlider::sliderReleased, this, [this] { d_->seekFromSlider(); });
    // Page steps and wheel turns seek at once. A drag changes the value many times but seeks once,
    // on release, so the voice is not restarted at every step.
    connect(d_->slider, &QSlider::valueChanged, this, [this] {
        if (!d_->followingSound && !d_->slider->isSliderDown())
            d_->seekFromSlider();
    });
    connect(d_->speaker, &QToolButton::clicked, this, [this] {
        const QPoint at = d_->speaker->mapToGlobal(QPoint(0, 0));
        // The popup is a window of its own, hence the global coordinates. Its height must be
        // settled first, because it opens upwards from the button.
        d_->volumePopup->adjustSize();
        d_->volumePopup->move(at.x(), at.y() - d_->volumePopup->height());
        d_->volumePopup->show();
    });
    connect(d_->volumeSlider, &QSlider::valueChanged, this, [this](int v) { setVolume(v / 100.0); });

    // These give the buttons their first icons and need all the widgets to exist.
    d_->setPlaying(false);
    d_->showVolume();
}

MoviePlayer::~MoviePlayer() {
    // The notice's callback points into this player, so it is detached before anything goes. The
    // voice is dropped directly, not through stop(), so no stopped() is emitted from here.
    d_->notice->detach();
    d_->dropVoice();
}

void MoviePlayer::setMovie(std::shared_ptr<Movie> movie) {
    // Stops while the old movie is still set, since the final position is clamped to its duration;
    // slots of stopped() still see that movie.
    stop();
    d_->movie = std::move(movie);
    d_->position = 0;
    // Its beginning is decoded now, once, so that starts play from memory.
    if (d_->movie)
        prerollOf(*d_->movie);
    d_->showPosition();
}

std::shared_ptr<Movie> MoviePlayer::movie() const {
    return d_->movie;
}

void MoviePlayer::play() {
    if (!d_->movie || d_->playing)
        return;
    d_->output->wake();
    d_->startVoice();
    d_->setPlaying(true);
    emit played();
}

void MoviePlayer::stop() {
    if (!d_->playing)
        return;
    // Taken while the voice is still there and playing is still true; afterwards livePosition()
    // would return only where the sound started.
    d_->position = d_->livePosition();
    d_->dropVoice();
    d_->setPlaying(false);
    emit stopped();
}

bool MoviePlayer::isPlaying() const {
    return d_->playing;
}

double MoviePlayer::position() const {
    return d_->livePosition();
}

void MoviePlayer::setPosition(double seconds) {
    // Stored before the restart, which begins from it. Seeking while playing emits neither
    // stopped() nor played().
    d_->position = d_->clampToMovie(seconds);
    if (d_->playing) {
        d_->dropVoice();
        d_->startVoice();
    }
    d_->showPosition();
}

void MoviePlayer::setScale(double seconds) {
    d_->scale = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    d_->showPosition();
}

double MoviePlayer::scale() const {
    return d_->scale;
}

void MoviePlayer::setVolume(double volume) {
    d_->volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (d_->voice)
        d_->voice->setVolume(float(d_->volume));
    // Moving the slider calls setVolume() again through valueChanged; that inner call finds the
    // slider already at its value and goes no further.
    const int v = int(std::lround(d_->volume * 100));
    if (d_->volumeSlider->value() != v)
        d_->volumeSlider->setValue(v);
    d_->showVolume();
}

double MoviePlayer::volume() const {
    return d_->volume;
}

std::shared_ptr<AudioOutput> MoviePlayer::output() const {
    return d_->output;
}

QSize MoviePlayer::sizeHint() const {
    return QSize(200, kBarHeight);
}

} // namespace media
