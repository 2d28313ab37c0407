// Loaded into a program with LD_PRELOAD by bench_startup: at the first paint
// of a top-level window it prints the monotonic time and the shared objects
// loaded by then (itself left out), and quits the program.
// The program itself needs no hook for it. Does nothing unless
// SONIVARA_FIRST_PAINT_PROBE is set; its value, when not "1", names the
// window class to wait for (e.g. "Fenster1").
// With SONIVARA_FIRST_PAINT_PROBE_AFTER set, it does not quit at the first
// paint but waits for a shared object whose path contains that text (the
// media module) to be loaded, and prints the time and the objects then too.

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Shared objects in the process: the program itself, the kernel's vDSO and
// this probe are not counted, so the list is what the program loads.
QStringList sharedObjects() {
    QStringList objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* name = info->dlpi_name;
            if (name && *name && !std::strstr(name, "linux-vdso") && !std::strstr(name, "firstpaint_probe"))
                static_cast<QStringList*>(data)->append(QString::fromLocal8Bit(name));
            return 0;
        },
        &objects);
    return objects;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void print(const char* what, long long ns, const QStringList& objects) {
    std::printf("%s_ns=%lld\n%s_objects=%lld\n%s_list=%s\n", what, ns, what,
                static_cast<long long>(objects.size()), what, qPrintable(objects.join(u':')));
    std::fflush(stdout);
}

class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QByteArray windowClass, QByteArray after)
        : windowClass_(std::move(windowClass)), after_(std::move(after)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (seen_ || e->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!windowClass_.isEmpty() && !window->inherits(windowClass_.constData()))
            return false;
        seen_ = true;
        // Counted now, before anything the program starts once it has
        // painted; stamped once this paint and the flush that ends it are done.
        QTimer::singleShot(0, qApp, [this, objects = sharedObjects()] {
            print("first_paint", nowNs(), objects);
            if (after_.isEmpty())
                QCoreApplication::quit();
            else
                waitForAfter();
        });
        return false;
    }

private:
    void waitForAfter() {
        auto* poll = new QTimer(this);
        const long long deadline = nowNs() + 20'000'000'000LL;
        connect(poll, &QTimer::timeout, this, [this, poll, deadline] {
            for (const QString& o : sharedObjects()) {
                if (!o.contains(QString::fromLocal8Bit(after_)))
                    continue;
                // Seen while it may still be loading: this waits until the
                // dlopen that brings it (and its dependencies) is done.
                if (void* h = dlopen(o.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD))
                    dlclose(h);
                print("loaded", nowNs(), sharedObjects());
                poll->stop();
                QCoreApplication::quit();
                return;
            }
            if (nowNs() > deadline) {
                poll->stop();
                QCoreApplication::exit(3);
            }
        });
        poll->start(2);
    }

    QByteArray windowClass_;
    QByteArray after_;
    bool seen_ = false;
};

void installProbe() {
    const QByteArray value = qgetenv("SONIVARA_FIRST_PAINT_PROBE");
    if (value.isEmpty())
        return;
    auto* probe =
        new FirstPaintProbe(value == "1" ? QByteArray() : value, qgetenv("SONIVARA_FIRST_PAINT_PROBE_AFTER"));
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
