#pragma once

#include <QString>
#include <memory>

namespace media {

// A file opened for playback: it has an audio stream that decodes.
// Immutable once opened; shared between the window's slots and the player.
class Movie {
public:
    // Opens path; on failure returns null and, if error is given, the reason.
    static std::shared_ptr<Movie> open(const QString& path, QString* error = nullptr);

    virtual ~Movie() = default;

    QString path() const;
    double duration() const; // seconds, after the encoder delay is trimmed
    int sampleRate() const;  // of the source
    int channels() const;    // of the source

    struct Impl;
    const Impl& impl() const { return *d_; }

private:
    explicit Movie(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
};

} // namespace media
