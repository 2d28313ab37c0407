// Loaded into a program with LD_PRELOAD by bench_startup: at the first paint
// of a top-level window it prints the monotonic time and the number of shared
// objects loaded by then (itself left out), and quits the program.
// The program itself needs no hook for it. Does nothing unless
// SONIVARA_FIRST_PAINT_PROBE is set; its value, when not "1", names the
// window class to wait for (e.g. "Fenster1").

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <link.h>

namespace {

// Shared objects in the process: the program itself, the kernel's vDSO and
// this probe are not counted, so the figure is what the program loads.
int sharedObjects() {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* name = info->dlpi_name;
            if (name && *name && !std::strstr(name, "linux-vdso") && !std::strstr(name, "firstpaint_probe"))
                ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QByteArray windowClass) : windowClass_(std::move(windowClass)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (seen_ || e->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!windowClass_.isEmpty() && !window->inherits(windowClass_.constData()))
            return false;
        seen_ = true;
        // Stamped once this paint and the flush that ends it are done.
        QTimer::singleShot(0, qApp, [] {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            std::printf("first_paint_ns=%lld\nshared_objects=%d\n", static_cast<long long>(ns),
                        sharedObjects());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    QByteArray windowClass_;
    bool seen_ = false;
};

void installProbe() {
    const QByteArray value = qgetenv("SONIVARA_FIRST_PAINT_PROBE");
    if (value.isEmpty())
        return;
    auto* probe = new FirstPaintProbe(value == "1" ? QByteArray() : value);
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
