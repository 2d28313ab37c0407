#pragma once

#include "media/api.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace media {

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

    struct Impl;
    const Impl& impl() const { return *d_; }

private:
    explicit FileMovie(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
};

} // namespace media
