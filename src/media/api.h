#pragma once

// What the rest of the program sees of the media engine: interfaces only,
// over Qt Core value types, so that the engine (and FFmpeg with it) can live
// in a library that is loaded after the window has painted.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace media {

// A file opened for playback: it has an audio stream that decodes.
// Immutable once opened; shared between the window's slots and the player.
class Movie {
public:
    virtual ~Movie() = default;

    virtual QString path() const = 0; // for showing; see localPath() for opening
    virtual QByteArray localPath() const = 0;
    // Whether the file at the path is no longer the one that was opened
    // (rewritten, replaced or gone). Costs one stat.
    virtual bool changedOnDisk() const = 0;
    // Seconds from the beginning (startSample()) to where the file's sound
    // ends, after the encoder delay the file records is trimmed.
    virtual double duration() const = 0;
    virtual int sampleRate() const = 0; // of the source
    virtual int channels() const = 0;   // of the source
    // The source sample a play from the beginning (position 0) starts at: 0,
    // the file's first sample, unless the engine lined the movie up with
    // another (Engine::lineUp()) and found its content to come later.
    virtual int64_t startSample() const { return 0; }
};

// Plays one Movie at a time, from a position to its end, no looping.
// Lives on the GUI thread; its listener is called there.
class Player {
public:
    class Listener {
    public:
        virtual void played() = 0;  // every start
        virtual void stopped() = 0; // every stop: stop() or the end of the movie

    protected:
        ~Listener() = default;
    };

    virtual ~Player() = default; // stops without telling the listener

    virtual void setMovie(std::shared_ptr<Movie> movie) = 0; // or null; stops first
    virtual std::shared_ptr<Movie> movie() const = 0;

    virtual void play() = 0; // from position(); nothing without a movie or while playing
    virtual void stop() = 0; // harmless when nothing plays
    virtual bool isPlaying() const = 0;

    virtual double position() const = 0; // seconds; 0 is the beginning
    virtual void setPosition(double seconds) = 0;

    // Loudness of this player, 0 (silent) to 1 (the file's own level).
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
};

// Opens movies and makes players that share one sound output. Destroying it
// fades out whatever still plays and closes the output.
class Engine {
public:
    // The longest an open() works on a file, whatever the file holds.
    static constexpr std::chrono::milliseconds kOpenDeadline{5000};
    // The longest an open() waits for the file system in all (a slow disk
    // or share), on top of its working time.
    static constexpr std::chrono::seconds kOpenWaitLimit{60};

    virtual ~Engine() = default;

    // Opens a path given as the file system's bytes, which need not be valid
    // in any encoding; on failure returns null and, if error is given, the
    // reason. A file that is not one of the formats we play, or that names
    // other files, devices or addresses for us to read, is refused.
    //
    // Threads: open() may be called from any thread, from several at once,
    // and while players play; the movie it returns may then be used on the
    // GUI thread. The engine must outlive the call.
    // Time: it works on the file for kOpenDeadline at most; a file that
    // would need longer (one made to keep the reader busy) is refused with
    // the error "took too long". Time spent waiting for the file system to
    // answer (opening the file, reading it) does not count, so a good file
    // on a slow share opens; the waiting ends after kOpenWaitLimit, with the
    // same error. The one exception is a read the kernel itself does not
    // return from (a dead network mount), which no program can call off.
    // Abandoning: once stop is requested, the open returns within
    // milliseconds (at its next read or packet) with null and the error
    // "called off", so a quit need not wait for the deadline.
    virtual std::shared_ptr<Movie> open(const QByteArray& localPath, QString* error = nullptr,
                                        std::stop_token stop = {}) = 0;
    std::shared_ptr<Movie> open(const QString& path, QString* error = nullptr, std::stop_token stop = {}) {
        return open(QFile::encodeName(path), error, std::move(stop));
    }

    // Two movies of one test, as lined up.
    struct Pair {
        std::shared_ptr<Movie> a, b;
    };
    // Lines b up with a: where one file's codec puts a delay in front of
    // the sound that the file does not record, the two sounds' contents
    // start at different samples. This measures (over their first seconds,
    // at the output's rate, from both files' beginnings whatever the movies'
    // own starts) how much later the content of one comes than the other's,
    // and gives back that one as a movie that starts that much later
    // (sharing what was opened) and the other from its beginning. Unrelated
    // or silent sounds, sounds too short to tell and a lag over a second
    // move neither: both play from their beginnings. Movies of another
    // engine come back as given.
    // Threads and time: as open(); it decodes about ten seconds of each
    // sound, so never on the GUI thread. Once stop is requested it returns
    // soon, with the movies as given.
    virtual Pair lineUp(std::shared_ptr<Movie> a, std::shared_ptr<Movie> b, std::stop_token stop = {}) {
        (void)stop;
        return {std::move(a), std::move(b)};
    }

    // listener may be null; it must outlive the player.
    virtual std::unique_ptr<Player> makePlayer(Player::Listener* listener) = 0;
};

// The program's one engine, made on first use (the first call may wait for
// it to load). GUI thread only.
Engine& defaultEngine();
// Starts getting the engine ready in the background, so that defaultEngine()
// finds it ready; called once the window has painted.
void prepareEngine();
// Lets go of the engine at quit, so that its fade is heard before the program
// ends. defaultEngine() must not be called afterwards.
void releaseEngine();

} // namespace media
