/*
 * Finds the media module's file, loads it and gets an engine from its one exported function.
 * candidates() lists the paths, Module::open() loads the first that is a file and keeps either the
 * entry or an error text, and make() calls that entry or passes the text on in Loaded. With no
 * engine, a caller can use unavailableEngine(), which answers each open with the reason it was
 * given.
 */
#include "media/module/loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

// Both the module and this loader are built with the entry's name, which
// carries a digest of the interfaces they share: a module from another build
// has no such entry and is refused before any of its code runs.
#ifndef SONIVARA_MEDIA_ENTRY
#error "SONIVARA_MEDIA_ENTRY names the module's entry; the build defines it"
#endif
// Two macros are needed because # does not expand its operand: used directly, it would give the
// text SONIVARA_MEDIA_ENTRY and not the name that macro is defined as, and dlsym would look for
// the wrong symbol.
#define SONIVARA_STRINGIFY2(x) #x
#define SONIVARA_STRINGIFY(x) SONIVARA_STRINGIFY2(x)

namespace media::module {

namespace {

// Remembers movie, position and volume so that the getters return what was set, but play() changes
// nothing and isPlaying() stays false.
class SilentPlayer : public Player {
public:
    void setMovie(std::shared_ptr<Movie> movie) override { movie_ = std::move(movie); }
    std::shared_ptr<Movie> movie() const override { return movie_; }
    void play() override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
    double position() const override { return position_; }
    void setPosition(double seconds) override { position_ = seconds; }
    void setVolume(double volume) override { volume_ = volume; }
    double volume() const override { return volume_; }

private:
    std::shared_ptr<Movie> movie_;
    double position_ = 0;
    double volume_ = 1;
};

class UnavailableEngine : public Engine {
public:
    explicit UnavailableEngine(QString reason) : reason_(std::move(reason)) {}
    using Engine::open;
    std::shared_ptr<Movie> open(const QByteArray&, QString* error, std::stop_token) override {
        if (error)
            *error = reason_;
        return nullptr;
    }
    std::unique_ptr<Player> makePlayer(Player::Listener*) override {
        return std::make_unique<SilentPlayer>();
    }

private:
    QString reason_;
};

} // namespace

QString fileName() {
    return QStringLiteral("sonivara-media.so");
}

QStringList candidates(const QString& exeDir, const QString& libFromBin) {
    const QDir bin(exeDir);
    QStringList paths{QDir::cleanPath(bin.filePath(fileName()))};
    // QDir::filePath returns an absolute name unchanged, so an absolute folder would leave the
    // executable's surroundings. As an example, /opt/s/bin with ../lib/s gives
    // /opt/s/lib/s/sonivara-media.so.
    if (!libFromBin.isEmpty() && QDir::isRelativePath(libFromBin))
        paths << QDir::cleanPath(bin.filePath(libFromBin + QLatin1Char('/') + fileName()));
    return paths;
}

Module Module::open(const QStringList& paths) {
    Module m;
    for (const QString& p : paths) {
        // The first file found settles the choice: when it fails to load, later paths are not
        // tried.
        if (QFileInfo(p).isFile()) {
            m.path_ = p;
            break;
        }
    }
    if (m.path_.isEmpty()) {
        m.path_ = paths.value(0);
        m.error_ = QStringLiteral("the media module is missing (looked for %1)")
                       .arg(paths.join(QStringLiteral(", ")));
        return m;
    }
    // Never closed: the engine's code, and FFmpeg's threads, live as long
    // as the process.
    void* handle = dlopen(QFile::encodeName(m.path_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        m.error_ = QStringLiteral("the media module %1 cannot be loaded: %2")
                       .arg(m.path_, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown reason"));
        return m;
    }
    const char* entry = SONIVARA_STRINGIFY(SONIVARA_MEDIA_ENTRY);
    m.entry_ = reinterpret_cast<Entry>(dlsym(handle, entry));
    if (!m.entry_)
        m.error_ = QStringLiteral("the media module %1 belongs to another build of Sonivara (it has no %2); "
                                  "reinstall or rebuild Sonivara")
                       .arg(m.path_, QString::fromLatin1(entry));
    return m;
}

Loaded Module::make() const {
    Loaded l;
    l.path = path_;
    if (!entry_) {
        l.error = error_;
        return l;
    }
    // The entry gives up ownership with release(), so the engine is taken over here; each make()
    // calls the entry again.
    l.engine.reset(entry_());
    if (!l.engine)
        l.error = QStringLiteral("the media module %1 made no engine").arg(path_);
    return l;
}

std::unique_ptr<Engine> unavailableEngine(const QString& reason) {
    return std::make_unique<UnavailableEngine>(reason);
}

} // namespace media::module
