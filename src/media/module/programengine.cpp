// The program's one engine, from its media module. Loading the module (and
// FFmpeg and libpulse with it) takes longer than painting the window, so it
// starts on a thread of its own once the window is on screen; the engine
// itself is made on the GUI thread, which owns it, when it is first asked for.

#include "media/api.h"
#include "media/module/loader.h"

#include <QCoreApplication>
#include <cstdio>
#include <future>

#ifndef SONIVARA_MODULE_FROM_BINDIR
#error                                                                                                       \
    "SONIVARA_MODULE_FROM_BINDIR is the installed module's folder relative to the program's; the build defines it"
#endif

namespace media {

namespace {

struct State {
    std::future<module::Module> loading;
    std::unique_ptr<Engine> engine;
    bool released = false;
};

State& state() {
    static State s;
    return s;
}

QStringList modulePaths() {
    return module::candidates(QCoreApplication::applicationDirPath(),
                              QStringLiteral(SONIVARA_MODULE_FROM_BINDIR));
}

// A broken installation is told on standard error, once; in the window every
// file then answers as one that cannot be opened.
std::unique_ptr<Engine> unavailable(const QString& why) {
    std::fprintf(stderr, "sonivara: %s; no sound file can be opened\n", qPrintable(why));
    std::fflush(stderr);
    return module::unavailableEngine(why);
}

} // namespace

Engine& defaultEngine() {
    State& s = state();
    if (s.engine)
        return *s.engine;
    if (s.released) {
        s.engine = module::unavailableEngine(QStringLiteral("the program is quitting"));
        return *s.engine;
    }
    const module::Module m = s.loading.valid() ? s.loading.get() : module::Module::open(modulePaths());
    module::Loaded loaded = m.make();
    s.engine = loaded.engine ? std::move(loaded.engine) : unavailable(loaded.error);
    return *s.engine;
}

void prepareEngine() {
    State& s = state();
    if (s.engine || s.loading.valid() || s.released)
        return;
    s.loading =
        std::async(std::launch::async, [paths = modulePaths()] { return module::Module::open(paths); });
}

void releaseEngine() {
    State& s = state();
    // A load still under way cannot be called off; it is waited for and
    // its module left unused.
    if (s.loading.valid())
        s.loading.wait();
    s.engine.reset();
    s.released = true;
}

} // namespace media
