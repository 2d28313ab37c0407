#pragma once

// The program gets its media engine from a module of its own
// (sonivara-media.so) that it loads once its window has painted, so that the
// dynamic loader brings in FFmpeg and the sound server's client only then.
// The module is looked for at fixed places relative to the executable, never
// where the environment or the current folder would point: what is loaded is
// code that runs.

#include "media/api.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace media::module {

// The module's file name.
QString fileName();

// Where the module may be, in the order tried, for an executable in exeDir:
// beside it (the build tree), then in the program's private library folder
// (installed; libFromBin is that folder relative to the executable's).
QStringList candidates(const QString& exeDir, const QString& libFromBin);

struct Loaded {
    std::unique_ptr<Engine> engine; // null when the module could not be used
    QString path;                   // the file loaded, or the first one looked for
    QString error;                  // why engine is null
};

// Opened and checked module: dlopen and the entry's look-up, the slow part,
// which may run on any thread. make() then makes the engine on the thread
// that will own it. The module stays loaded for the rest of the process.
class Module {
public:
    // The first of paths that exists is loaded; with none, the error says
    // where the module was looked for.
    static Module open(const QStringList& paths);

    bool ok() const { return entry_ != nullptr; }
    Loaded make() const;

private:
    using Entry = Engine* (*)();
    Entry entry_ = nullptr;
    QString path_;
    QString error_;
};

// What the program uses when its engine cannot be had: it opens nothing
// (each open fails with reason as its error) and its players stay silent.
std::unique_ptr<Engine> unavailableEngine(const QString& reason);

} // namespace media::module
