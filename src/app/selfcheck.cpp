#include "app/selfcheck.h"

#include "app/windows.h"
#include "media/api.h"
#include "window/pictures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace selfcheck {

namespace {

struct Accessor {
    const char* name;
    QPixmap (*load)();
};

constexpr Accessor kAccessors[] = {
    {"Smily0", Smily0},
    {"Smily1", Smily1},
    {"Smily2", Smily2},
    {"Smily3", Smily3},
    {"Pfeilli2", Pfeilli2},
    {"Pfeilre2", Pfeilre2},
    {"SonivaraIcon", SonivaraIcon},
};

void checkAndQuit() {
    // The media module is loaded too, so that what it needs is known to
    // load; a module that fails says so on standard error.
    media::defaultEngine();
    std::vector<Picture> pictures;
    for (const Accessor& a : kAccessors)
        pictures.push_back({QString::fromLatin1(a.name), a.load().deviceIndependentSize().toSize()});
    const Report report = Judge(pictures);
    for (const QString& line : report.lines)
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    QCoreApplication::exit(report.exitCode);
}

// Runs the check after the first exposure of the window it watches.
class ShownWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // An expose event also comes when a window stops being exposed, hence the second test.
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // A window can be exposed more than once; with the filter gone first, the check is
            // queued a single time.
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, checkAndQuit);
        }
        return false;
    }
};

} // namespace

Report Judge(const std::vector<Picture>& pictures) {
    Report report;
    int loaded = 0;
    for (const Picture& p : pictures) {
        if (p.size.isEmpty()) {
            report.lines << QStringLiteral("%1: missing").arg(p.accessor);
        } else {
            ++loaded;
            report.lines
                << QStringLiteral("%1: %2x%3").arg(p.accessor).arg(p.size.width()).arg(p.size.height());
        }
    }
    const int total = int(pictures.size());
    report.lines << QStringLiteral("%1 of %2 pictures loaded").arg(loaded).arg(total);
    // An empty list fails too, although 0 of 0 would compare equal; 6 of 7 gives 1, 7 of 7 gives
    // 0.
    report.exitCode = (total > 0 && loaded == total) ? 0 : 1;
    return report;
}

void RunIfAsked() {
    if (qgetenv("SONIVARA_SELFCHECK") != "1")
        return;
    QWidget* main = Windows::Lookup<QWidget>(Windows::kFenster1);
    QWindow* handle = main ? main->windowHandle() : nullptr;
    if (handle && handle->isExposed()) {
        QTimer::singleShot(0, qApp, checkAndQuit);
    } else if (handle) {
        // The handle is the watcher's parent and deletes it.
        handle->installEventFilter(new ShownWatcher(handle));
    } else {
        // Without a native window nothing will ever be shown.
        std::printf("main window not shown\n");
        std::fflush(stdout);
        // main calls this before exec(), where a direct exit() would have no effect, so the exit
        // waits for the event loop.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    }
}

} // namespace selfcheck
