#pragma once

#include "media/api.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class PlayerBar;

// The movie player control: plays one Movie at a time on a player of the
// media engine and shows it on a PlayerBar. The engine's player is made on
// the first movie given, so that the window can be built and painted before
// the engine is there.
class MoviePlayer : public QWidget {
    Q_OBJECT

public:
    // engine is asked for on the first movie; empty: media::defaultEngine.
    explicit MoviePlayer(std::function<media::Engine&()> engine = {}, QWidget* parent = nullptr);
    ~MoviePlayer() override;

    void setMovie(std::shared_ptr<media::Movie> movie); // or null; kept until the next call
    std::shared_ptr<media::Movie> movie() const;

    void play(); // from position() to the end, no looping; nothing without a movie
    void stop(); // harmless when nothing plays
    bool isPlaying() const;

    double position() const; // seconds; 0 is the beginning
    void setPosition(double seconds);

    // The length the slider spans, in seconds; 0 means the movie's own length.
    void setScale(double seconds);
    double scale() const;

    // Loudness of this player, 0 (silent) to 1 (the file's own level).
    void setVolume(double volume);
    double volume() const;

    QSize sizeHint() const override;

signals:
    void played();  // every start: play(), or the bar's button
    void stopped(); // every stop: stop(), the bar, or the end of the movie

private:
    // The engine player's events, on the GUI thread.
    struct Events final : media::Player::Listener {
        explicit Events(MoviePlayer* player) : q(player) {}
        void played() override;
        void stopped() override;
        MoviePlayer* q;
    };

    double span() const;
    void showPosition();
    void showPlaying(bool playing);

    std::function<media::Engine&()> engine_;
    Events events_{this};
    std::unique_ptr<media::Player> player_; // made on the first movie
    PlayerBar* bar_ = nullptr;
    QTimer refresh_; // the slider follows the sound while it plays
    double scale_ = 0;
    double volume_ = 1;
};
