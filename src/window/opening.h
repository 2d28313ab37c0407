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
// thread too, as the plan decides which file is opened next.
//
// Threads: made and destroyed on the GUI thread, where `done` is called with
// the outcome, never after the Opening is gone. The engine is used on the
// opening's own thread and must outlive the Opening.
class Opening {
public:
    struct Outcome {
        core::DropPlan plan;
        std::vector<std::shared_ptr<media::Movie>> movies; // by item; null where none was opened
    };

    Opening(media::Engine& engine, core::DropSlots before, std::vector<core::DropItem> items,
            std::vector<QByteArray> paths, std::function<void(Outcome)> done);
    // Opens each of paths, in order, with no plan: files of the pair that
    // changed on disk since their drop.
    Opening(media::Engine& engine, std::vector<QByteArray> paths, std::function<void(Outcome)> done);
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
    void Start(media::Engine& engine, Plan plan, std::vector<QByteArray> paths,
               std::function<void(Outcome)> done);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    // Tells the opening's thread whether the Opening is still there to be
    // told the outcome; it lives and dies on the GUI thread.
    std::unique_ptr<QObject> receiver_;
};
