#include "window/opening.h"

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

// How long a drop that is given up on (the window closing) is waited for: the
// engine returns within milliseconds once asked to stop, unless the kernel
// holds its read (a dead network mount), and quitting must not wait for that.
constexpr auto kGiveUpWait = std::chrono::seconds(1);

std::atomic<int> leftRunning{0};

} // namespace

struct Opening::Shared {
    std::stop_source stop; // requested when the drop is given up on
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false; // guarded by mutex
    bool counted = false;  // in leftRunning; guarded by mutex
};

Opening::Opening(media::Engine& engine, core::DropSlots before, std::shared_ptr<media::Movie> heldA,
                 std::vector<core::DropItem> items, std::vector<QByteArray> paths,
                 std::function<void(Outcome)> done) {
    Start(
        engine,
        [before = std::move(before), items = std::move(items)](const std::function<bool(int)>& open) {
            return core::planDrop(before, items, open);
        },
        [heldA = std::move(heldA)](const Outcome& outcome) -> media::Engine::Pair {
            const core::DropPlan& plan = outcome.plan;
            if (!plan.pairComplete)
                return {};
            return {plan.fileA >= 0 ? outcome.movies[size_t(plan.fileA)] : heldA,
                    outcome.movies[size_t(plan.fileB)]};
        },
        std::move(paths), std::move(done));
}

Opening::Opening(media::Engine& engine, std::vector<QByteArray> paths, std::vector<int32_t> changed,
                 media::Engine::Pair held, std::function<void(Outcome)> done) {
    const int count = int(paths.size());
    Start(
        engine,
        [count](const std::function<bool(int)>& open) {
            for (int i = 0; i < count; ++i)
                open(i);
            return core::DropPlan{};
        },
        [changed = std::move(changed),
         held = std::move(held)](const Outcome& outcome) -> media::Engine::Pair {
            media::Engine::Pair pair = held;
            for (size_t i = 0; i < changed.size() && i < outcome.movies.size(); ++i) {
                if (!outcome.movies[i])
                    return {};
                (changed[i] == 1 ? pair.a : pair.b) = outcome.movies[i];
            }
            return pair;
        },
        std::move(paths), std::move(done));
}

void Opening::Start(media::Engine& engine, Plan plan, PairOf pairOf, std::vector<QByteArray> paths,
                    std::function<void(Outcome)> done) {
    shared_ = std::make_shared<Shared>();
    receiver_ = std::make_unique<QObject>();
    QPointer<QObject> receiver(receiver_.get());
    std::thread([shared = shared_, &engine, plan = std::move(plan), pairOf = std::move(pairOf),
                 paths = std::move(paths), done = std::move(done), receiver = std::move(receiver)]() mutable {
        Outcome outcome;
        outcome.movies.resize(paths.size());
        outcome.plan = plan([&](int i) {
            if (shared->stop.stop_requested())
                return false;
            outcome.movies[size_t(i)] = engine.open(paths[size_t(i)], nullptr, shared->stop.get_token());
            return bool(outcome.movies[size_t(i)]);
        });
        if (!shared->stop.stop_requested()) {
            const media::Engine::Pair pair = pairOf(outcome);
            if (pair.a && pair.b)
                outcome.pair = engine.lineUp(pair.a, pair.b, shared->stop.get_token());
        }
        if (!shared->stop.stop_requested())
            QMetaObject::invokeMethod(
                qApp,
                [receiver = std::move(receiver), done = std::move(done),
                 outcome = std::move(outcome)]() mutable {
                    if (receiver) // the Opening is still there
                        done(std::move(outcome));
                },
                Qt::QueuedConnection);
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        if (shared->counted)
            --leftRunning;
        shared->finishedChanged.notify_all();
    }).detach();
}

void Opening::CallOff() {
    shared_->stop.request_stop();
    receiver_.reset();
    std::lock_guard lock(shared_->mutex);
    if (!shared_->finished && !shared_->counted) {
        shared_->counted = true;
        ++leftRunning;
    }
}

Opening::~Opening() {
    shared_->stop.request_stop();
    std::unique_lock lock(shared_->mutex);
    if (shared_->counted)
        return;
    if (!shared_->finishedChanged.wait_for(lock, kGiveUpWait, [this] { return shared_->finished; })) {
        shared_->counted = true;
        ++leftRunning;
    }
}

int Opening::LeftRunning() {
    return leftRunning;
}
