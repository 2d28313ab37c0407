#pragma once

#include <functional>

namespace bench {

// Runs the Qt event loop until done() holds or timeoutMs passes; true when
// done() held. Polls every millisecond, so players that need their GUI
// thread keep it while a benchmark waits for sound.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the Qt event loop for ms without polling, so that it adds no work of
// its own to what a player costs.
void pumpFor(int ms);

// What this process spends while start() runs and then the event loop for
// ms: CPU time of all its threads, and the wall time that took.
struct CpuUse {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};
CpuUse cpuWhilePumping(int ms, const std::function<void()>& start = {});

// Widgets run without a display unless the caller chose a platform.
void useOffscreenUnlessSet();

} // namespace bench
