#pragma once

#include <QWidget>
#include <memory>

namespace media {

class Movie;
class AudioOutput;

// The movie player control: a 14 px controller bar (play/stop, a position
// slider, a speaker button with volume) that plays one Movie at a time.
// It shows no name and no duration, so it never tells which sound it holds.
class MoviePlayer : public QWidget {
    Q_OBJECT

public:
    // With no output given, the player uses the sound device, or a silent
    // clock when there is none.
    explicit MoviePlayer(QWidget* parent = nullptr, std::shared_ptr<AudioOutput> output = {});
    ~MoviePlayer() override;

    void setMovie(std::shared_ptr<Movie> movie); // or null; kept until the next call
    std::shared_ptr<Movie> movie() const;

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

    // Where this player's sound goes.
    std::shared_ptr<AudioOutput> output() const;

    QSize sizeHint() const override;

signals:
    void played();  // every start: play(), or the bar's button
    void stopped(); // every stop: stop(), the bar, or the end of the movie

private:
    class Private;
    std::unique_ptr<Private> d_;
};

} // namespace media
