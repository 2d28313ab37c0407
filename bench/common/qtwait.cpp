/*
 * Waits by running nested Qt event loops, so that timers and players on the calling thread go on
 * working, and measures CPU use over such a wait.
 */
#include "qtwait.h"

#include "usage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

namespace bench {

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // A condition that already holds returns without running any events, even with a timeout of 0.
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool ok = false;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Tested before the timeout, so a condition met on the last tick still counts as success.
        if (done()) {
            ok = true;
            loop.quit();
        } else if (elapsed.elapsed() >= timeoutMs) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return ok;
}

void pumpFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

CpuUse cpuWhilePumping(int ms, const std::function<void()>& start) {
    // Both readings start before start() runs, so its cost is part of the result.
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (start)
        start();
    pumpFor(ms);
    return {cpuSeconds() - cpu, static_cast<double>(wall.nsecsElapsed()) / 1e9};
}

// Has an effect only before the application object is created, since Qt reads the variable then.
void useOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
