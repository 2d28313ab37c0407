/*
 * Passes playback commands from the bar and from callers to an engine player that may not exist
 * yet, and turns its time in seconds into the fraction the slider shows. A press on the bar
 * changes nothing on the bar here: the command goes to the engine player, and the button and the
 * refresh timer follow once its event comes back through Events. Volume and scale are kept in this
 * object, so both can be set before the first movie.
 */
#include "window/movieplayer.h"

#include "window/playerbar.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// How often the slider follows the sound while it plays.
constexpr int kRefreshMs = 50;

} // namespace

MoviePlayer::MoviePlayer(std::function<media::Engine&()> engine, QWidget* parent)
    : QWidget(parent),
      engine_(engine ? std::move(engine) : std::function<media::Engine&()>(media::defaultEngine)) {
    setFixedHeight(PlayerBar::kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    bar_ = new PlayerBar(this);
    row->addWidget(bar_);

    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &MoviePlayer::showPosition);
    connect(bar_, &PlayerBar::playPressed, this, &MoviePlayer::play);
    connect(bar_, &PlayerBar::stopPressed, this, &MoviePlayer::stop);
    // The bar reports a fraction of the span: 0.25 on a span of 120 seconds seeks to second 30.
    connect(bar_, &PlayerBar::seekRequested, this,
            [this](double fraction) { setPosition(fraction * span()); });
    connect(bar_, &PlayerBar::volumeChanged, this, &MoviePlayer::setVolume);
}

MoviePlayer::~MoviePlayer() {
    // The engine's player stops without telling; nothing here is called
    // once it is gone.
    player_.reset();
}

void MoviePlayer::setMovie(std::shared_ptr<media::Movie> movie) {
    if (!player_) {
        if (!movie)
            return; // nothing held, nothing playing
        player_ = engine_().makePlayer(&events_);
        // Hands over a volume set while there was no player to take it.
        player_->setVolume(volume_);
    }
    player_->setMovie(std::move(movie));
    showPosition();
}

std::shared_ptr<media::Movie> MoviePlayer::movie() const {
    return player_ ? player_->movie() : nullptr;
}

void MoviePlayer::play() {
    // Without an engine player there is no movie, so nothing to play.
    if (player_)
        player_->play();
}

void MoviePlayer::stop() {
    if (player_)
        player_->stop();
}

bool MoviePlayer::isPlaying() const {
    return player_ && player_->isPlaying();
}

double MoviePlayer::position() const {
    return player_ ? player_->position() : 0;
}

void MoviePlayer::setPosition(double seconds) {
    if (player_)
        player_->setPosition(seconds);
    // The timer runs only during playback, so a seek while stopped must move the slider itself.
    showPosition();
}

void MoviePlayer::setScale(double seconds) {
    // NaN, infinity, zero and negative values become 0, which makes span() fall back to the
    // movie's duration.
    scale_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    showPosition();
}

double MoviePlayer::scale() const {
    return scale_;
}

void MoviePlayer::setVolume(double volume) {
    // NaN would pass through clamp unchanged, so non-finite values are caught first and mean full
    // level.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (player_)
        player_->setVolume(volume_);
    bar_->setVolume(volume_);
}

double MoviePlayer::volume() const {
    return volume_;
}

QSize MoviePlayer::sizeHint() const {
    return bar_->sizeHint();
}

double MoviePlayer::span() const {
    if (scale_ > 0)
        return scale_;
    const auto m = movie();
    return m ? m->duration() : 0;
}

void MoviePlayer::showPosition() {
    const double s = span();
    // The span is 0 without a movie or scale; the test avoids dividing by it.
    bar_->setPosition(s > 0 ? position() / s : 0);
}

void MoviePlayer::showPlaying(bool playing) {
    if (playing)
        refresh_.start();
    else
        refresh_.stop();
    bar_->setPlaying(playing);
    // After a stop no further tick comes, so the final position is drawn here.
    showPosition();
}

void MoviePlayer::Events::played() {
    // The bar is updated before the signal, so directly connected slots find it already switched.
    q->showPlaying(true);
    emit q->played();
}

void MoviePlayer::Events::stopped() {
    q->showPlaying(false);
    emit q->stopped();
}
