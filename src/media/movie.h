#pragma once

#include "media/api.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

namespace media {

struct Preroll;

// A movie opened from a file by this engine. The rest of the program sees
// it as a Movie; the engine's own code reaches what opening found out
// through impl().
class FileMovie final : public Movie {
public:
    // Opens path as Engine::open() does; on failure returns null and, if
    // error is given, the reason.
    static std::shared_ptr<FileMovie> open(const QString& path, QString* error = nullptr,
                                           std::stop_token stop = {});
    // The same for a path as the file system's bytes, which need not be
    // valid in any encoding.
    static std::shared_ptr<FileMovie> open(const QByteArray& localPath, QString* error = nullptr,
                                           std::stop_token stop = {});

    ~FileMovie() override;

    QString path() const override;
    QByteArray localPath() const override;
    bool changedOnDisk() const override;
    double duration() const override;
    int sampleRate() const override;
    int channels() const override;

    int64_t startSample() const override { return start_; }
    // The same file, played from another source sample on; what opening
    // found out is shared, the kept beginning is its own.
    std::shared_ptr<FileMovie> from(int64_t startSample) const;

    struct Impl;
    const Impl& impl() const { return *d_; }

    // What the movie keeps decoded of its beginning (see prerollOf()).
    struct Kept {
        std::mutex mutex;
        std::shared_ptr<const Preroll> preroll; // guarded by mutex
    };
    Kept& kept() const { return kept_; }

private:
    FileMovie(std::shared_ptr<const Impl> d, int64_t start);
    std::shared_ptr<const Impl> d_; // shared by the movies of one file
    int64_t start_ = 0;
    mutable Kept kept_;
};

} // namespace media
