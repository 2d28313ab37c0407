#pragma once

// Shared set-up of the flow tests: sound files made with the ffmpeg tool, a
// main window whose seams are under the test's control, and drops delivered
// as real drag-and-drop events.

#include "window/fenster1.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace media {
class Engine;
} // namespace media
namespace mediatest {
class RecordingOutput;
} // namespace mediatest

namespace flow {

// Runs the ffmpeg tool; true when it made the file.
bool ffmpeg(const QStringList& args);

// A sine tone of hz for seconds into path (the format follows the extension).
bool makeTone(const QString& path, int hz, double seconds);

// A text file that only pretends to be sound.
bool makeFake(const QString& path);

// The window as the tests drive it: X is fixed by `nextR`, beeps are counted,
// the restart question answers `restartAnswer` and is counted (unless the
// real question is asked for). Unless asked for the sound device, its player
// plays into a recording output whose time moves only when the test says so.
// Its media engine is its own, and counts how often the window asks for it.
struct Window {
    enum class Sound { Recorded, Device };
    enum class Question { Answered, Real };
    explicit Window(Sound sound = Sound::Recorded, Question question = Question::Answered);
    ~Window();

    std::shared_ptr<mediatest::RecordingOutput> output; // null with the device
    std::unique_ptr<media::Engine> engine;              // outlives the window
    int engineAsked = 0;
    std::unique_ptr<Fenster1> w;
    double nextR = 0.0; // what Random gives; 0 makes a first X of A
    int beeps = 0;
    int questions = 0;
    bool restartAnswer = true;
    Qt::DropAction lastDropAction = Qt::IgnoreAction; // what the window took the last drop as

    Fenster1* operator->() const { return w.get(); }

    // Offers the items as a drag, enter and then drop, and lets the window
    // start on them. Returns whether the window took the drag.
    bool deliver(const QList<QUrl>& items);
    // deliver, then settle: the dropped items are handled before returning;
    // false also when the window does not finish with them.
    bool drop(const QList<QUrl>& items);
    // Lets the window finish what it was given: a drop ends with its files
    // opened, and what waited for it has run. False if it does not in a minute.
    [[nodiscard]] bool settle();
    bool dropFiles(const QStringList& paths);

    // Lets seconds of sound play on the recording output and delivers what
    // the player reports about it.
    void advance(double seconds);

    // Whether the ruler under the player shows its ticks (as painted).
    bool rulerHasTicks() const;

    // How many of the play buttons carry the default mark, and which one
    // ('A', 'B', 'X', or '-' for none).
    int marks() const;
    char mark() const;
};

QList<QUrl> fileUrls(const QStringList& paths);

// Pictures of text, judged wherever a font puts its lines: the commonest
// colour on a picture's outermost ring is what lies behind the text, ink is
// what stands clearly apart from it (not a faint anti-aliased edge), and a
// line is a band of rows with ink between rows without, as [top, bottom).
QRgb background(const QImage& img);
bool isInk(QRgb c, QRgb background);
QList<std::pair<int, int>> inkBands(const QImage& img);

} // namespace flow
