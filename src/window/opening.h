#pragma once

#include "core/drop.h"
#include "media/api.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Opens the files of one drop on a thread of its own, so that a slow disk or
// share never holds up the window: it keeps painting, answers the screen
// reader and can be quit while a file opens. The drop's plan is made on that
// thread too, as the plan decides which file is opened next. A drop that
// completes the pair lines A and B up there as well (Engine::lineUp), so
// that the outcome, and with it the first play, comes once that is done.
//
// Threads: made and destroyed on the GUI thread, where `done` is called with
// the outcome, never after the Opening is gone. The engine is used on the
// opening's own thread and must outlive the Opening.
class Opening {
public:
    struct Outcome {
        core::DropPlan plan;
        std::vector<std::shared_ptr<media::Movie>> movies; // by item; null where none was opened
        // With plan.pairComplete: A and B lined up, to be held instead of
        // the movies of plan.fileA (or the A held before) and plan.fileB.
        media::Engine::Pair pair;
    };

    // heldA: the movie A holds before the drop, if any.
    Opening(media::Engine& engine, core::DropSlots before, std::shared_ptr<media::Movie> heldA,
            std::vector<core::DropItem> items, std::vector<QByteArray> paths,
            std::function<void(Outcome)> done);
    // Opens each of paths, in order, with no plan: files of the pair that
    // changed on disk since their drop, for the slots changed (1 for A, 2 for B)
    // given, of the pair held. Where all reopen, the pair they make is lined
    // up afresh (a new file may carry another delay) into outcome.pair.
    Opening(media::Engine& engine, std::vector<QByteArray> paths, std::vector<int32_t> changed,
            media::Engine::Pair held, std::function<void(Outcome)> done);
    // Gives up on the drop: the engine is asked to stop, no further file is
    // opened, and the one being opened is waited for a short while only. One
    // that takes longer is left to itself (see LeftRunning).
    ~Opening();

    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    // Gives up on the drop at once, without waiting for the file being
    // opened (a slow share can hold it for a minute): the listener cleared
    // the pair or dropped other files. `done` is not called.
    void CallOff();

    // How many openings, given up on, are still inside the engine. While
    // there are any the engine must not be destroyed: the program then ends
    // without letting it go.
    static int LeftRunning();

private:
    using Plan = std::function<core::DropPlan(const std::function<bool(int)>& open)>;
    // The two movies to line up once the files are opened; none, to line up nothing.
    using PairOf = std::function<media::Engine::Pair(const Outcome&)>;
    void Start(media::Engine& engine, Plan plan, PairOf pairOf, std::vector<QByteArray> paths,
               std::function<void(Outcome)> done);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    // Tells the opening's thread whether the Opening is still there to be
    // told the outcome; it lives and dies on the GUI thread.
    std::unique_ptr<QObject> receiver_;
};
