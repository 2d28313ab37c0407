#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace media {

// A file opened for playback: it has an audio stream that decodes.
// Immutable once opened; shared between the window's slots and the player.
class Movie {
public:
    // Opens path; on failure returns null and, if error is given, the reason.
    static std::shared_ptr<Movie> open(const QString& path, QString* error = nullptr);
    // The same for a path as the file system's bytes, which need not be
    // valid in any encoding.
    static std::shared_ptr<Movie> open(const QByteArray& localPath, QString* error = nullptr);

    virtual ~Movie() = default;

    QString path() const; // for showing; see localPath() for opening
    QByteArray localPath() const;
    // Whether the file at the path is no longer the one that was opened
    // (rewritten, replaced or gone). Costs one stat.
    bool changedOnDisk() const;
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
