/*
 * Holds one shared engine, made on first request and kept until released.
 */
#include "media/api.h"
#include "media/engine.h"

namespace media {

namespace {

std::unique_ptr<Engine>& theEngine() {
    static std::unique_ptr<Engine> engine;
    return engine;
}

} // namespace

Engine& defaultEngine() {
    auto& engine = theEngine();
    if (!engine)
        engine = makeEngine();
    return *engine;
}

void prepareEngine() {
    defaultEngine();
}

// References from defaultEngine() dangle after this; its next call makes a new engine.
void releaseEngine() {
    theEngine().reset();
}

} // namespace media
