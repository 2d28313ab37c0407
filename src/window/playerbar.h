#pragma once

#include <QWidget>

class QFrame;
class QSlider;
class QToolButton;

// The movie player's 14 px controller bar: a play/stop button, a position
// slider and a speaker button with a volume slider in a popup. It only shows
// the state it is given and tells what the listener asks for; it plays
// nothing itself. It shows no name and no duration, so it never tells which
// sound is loaded.
class PlayerBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 14;

    explicit PlayerBar(QWidget* parent = nullptr);

    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    // Where the sound stands, as a fraction of the slider's span. Ignored
    // while the listener holds the slider.
    void setPosition(double fraction);
    void setVolume(double volume); // 0 to 1

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

signals:
    void playPressed();
    void stopPressed();
    void seekRequested(double fraction); // of the slider's span
    void volumeChanged(double volume);   // 0 to 1

private:
    void seekFromSlider();
    void showVolume();

    QToolButton* playButton_ = nullptr;
    QSlider* slider_ = nullptr;
    QToolButton* speaker_ = nullptr;
    QFrame* volumePopup_ = nullptr;
    QSlider* volumeSlider_ = nullptr;
    bool playing_ = false;
    double volume_ = 1;
    bool followingSound_ = false; // the slider moves because the sound moved
    bool showingVolume_ = false;  // the volume slider moves because the volume was set
    bool pressing_ = false;       // a press on the slider is under way
};
