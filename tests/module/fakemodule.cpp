// Stand-ins for the media module, each built as a module of its own: one with
// the right entry (FAKE_ENTRY) that makes a fake engine or (FAKE_NO_ENGINE)
// none, and one whose entry has another build's name.

#include "media/api.h"

namespace {

class FakeMovie : public media::Movie {
public:
    explicit FakeMovie(QByteArray path) : path_(std::move(path)) {}
    QString path() const override { return QFile::decodeName(path_); }
    QByteArray localPath() const override { return path_; }
    bool changedOnDisk() const override { return false; }
    double duration() const override { return 1.5; }
    int sampleRate() const override { return 44100; }
    int channels() const override { return 2; }

private:
    QByteArray path_;
};

class FakeEngine : public media::Engine {
public:
    using Engine::open;
    std::shared_ptr<media::Movie> open(const QByteArray& localPath, QString* error,
                                       std::stop_token) override {
        if (localPath.endsWith(".wav"))
            return std::make_shared<FakeMovie>(localPath);
        if (error)
            *error = QStringLiteral("fake engine opens only .wav");
        return nullptr;
    }
    std::unique_ptr<media::Player> makePlayer(media::Player::Listener*) override { return nullptr; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) media::Engine* FAKE_ENTRY() {
#ifdef FAKE_NO_ENGINE
    return nullptr;
#else
    return new FakeEngine;
#endif
}
