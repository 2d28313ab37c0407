// Start-up: the time from starting the real program to the first paint of
// its main window, against a bare Qt Widgets window. Both run under Xvfb (a
// real X server) when it is installed, else on the offscreen platform. A
// probe library loaded with LD_PRELOAD stamps the first paint and quits.
//
//   bench_startup [--launches N] [--platform xvfb|offscreen] [--program PATH]

#include "process.h"
#include "stats.h"
#include "table.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <iostream>

namespace {

// A private X server on a display number of its own choosing.
class Xvfb {
public:
    bool start() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return false;
        process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!process_.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !process_.canReadLine(); ++i)
            process_.waitForReadyRead(100);
        bool ok = false;
        const int display = process_.readLine().trimmed().toInt(&ok);
        if (!ok)
            return false;
        display_ = ":" + QString::number(display);
        return true;
    }
    QString display() const { return display_; }
    ~Xvfb() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
    QString display_;
};

// Milliseconds from just before the start of the program to its first paint;
// *objects: the shared objects it had loaded by then.
double launch(const QString& program, const QProcessEnvironment& env, std::string* outcome, double* objects) {
    const auto start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now().time_since_epoch()).count();
    const auto r = bench::runChild(program, {}, env, 10000);
    *outcome = r.outcome;
    *objects = r.number("shared_objects");
    const double painted = r.number("first_paint_ns");
    return r.ok ? (painted - static_cast<double>(start)) / 1e6 : NAN;
}

// The FFmpeg and Qt Multimedia libraries this process has loaded: the same
// files the program links, found where the loader put them.
QStringList soundLibraries() {
    // Touching each library keeps the linker from dropping it.
    std::cout << "FFmpeg " << av_version_info() << ", libavformat " << (avformat_version() >> 16)
              << ", libavcodec " << (avcodec_version() >> 16) << ", libswresample "
              << (swresample_version() >> 16) << '\n';
    QStringList found;
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    static const QRegularExpression wanted(
        "/lib(avformat|avcodec|avutil|swresample|Qt6Multimedia)\\.so[.0-9]*$");
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/'))).trimmed();
        if (line.contains('/') && wanted.match(path).hasMatch() && !found.contains(path))
            found << path;
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    int launches = 15;
    QString platform = "xvfb";
    QString program = dir + "/sonivara";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--launches")
            launches = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--platform")
            platform = argv[i + 1];
        else if (std::string(argv[i]) == "--program")
            program = QFileInfo(argv[i + 1]).absoluteFilePath();
    }
    const QString bare = dir + "/bench_bare_window", probe = dir + "/libsonivara_firstpaint_probe.so";
    for (const QString& f : {program, bare, probe}) {
        if (!QFileInfo::exists(f)) {
            std::cerr << "bench_startup: " << f.toStdString() << " not built\n";
            bench::publish({{"Start-up to first paint (ms)", "n/a", "not built", "ratio ≤ 1.5", "n/a"}});
            return 1;
        }
    }

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", probe);
    Xvfb xvfb;
    if (platform == "xvfb" && xvfb.start()) {
        env.insert("DISPLAY", xvfb.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
    } else {
        platform = "offscreen";
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    // The bare window once more with the program's sound libraries loaded
    // into it: how much of the difference is only loading them.
    struct Contender {
        std::string name;
        QString path;
        QProcessEnvironment env;
        std::vector<double> ms;
        double objects = NAN;
    };
    std::vector<Contender> contenders{{"bare window", bare, env, {}},
                                      {"bare window + sound libraries", bare, env, {}},
                                      {"sonivara", program, env, {}}};
    contenders[0].env.insert("SONIVARA_FIRST_PAINT_PROBE", "1");
    contenders[1].env.insert("SONIVARA_FIRST_PAINT_PROBE", "1");
    contenders[1].env.insert("LD_PRELOAD", (QStringList{probe} + soundLibraries()).join(':'));
    contenders[2].env.insert("SONIVARA_FIRST_PAINT_PROBE", "Fenster1");

    // One launch each to warm the page cache, then round after round.
    std::string outcome;
    for (Contender& c : contenders) {
        if (std::isnan(launch(c.path, c.env, &outcome, &c.objects))) {
            std::cerr << "bench_startup: " << c.name << ": " << outcome << '\n';
            bench::publish(
                {{"Start-up to first paint (ms)", "n/a", c.name + " " + outcome, "ratio ≤ 1.5", "n/a"}});
            return 1;
        }
    }
    for (int i = 0; i < launches; ++i) {
        for (Contender& c : contenders) {
            const double ms = launch(c.path, c.env, &outcome, &c.objects);
            if (std::isnan(ms))
                std::cerr << "bench_startup: " << c.name << ": " << outcome << '\n';
            else
                c.ms.push_back(ms);
        }
    }
    std::cout << "platform " << platform.toStdString() << '\n';
    for (const Contender& c : contenders)
        std::cout << c.name << ": " << bench::summary(c.ms, 1) << " ms, " << bench::fixed(c.objects, 0)
                  << " shared objects at first paint\n";
    const double o = bench::median(contenders[2].ms), t = bench::median(contenders[0].ms);
    bench::publish({{"Start-up to first paint, " + platform.toStdString() + " (ms)", bench::fixed(o, 1),
                     "bare Qt window " + bench::fixed(t, 1) + "; with sound libraries " +
                         bench::fixed(bench::median(contenders[1].ms), 1),
                     "ratio ≤ 1.5 (is " + bench::fixed(o / t, 2) + ")",
                     std::isnan(o / t) ? "n/a" : bench::met(o / t <= 1.5)},
                    {"Shared objects loaded at first paint", bench::fixed(contenders[2].objects, 0),
                     "bare Qt window " + bench::fixed(contenders[0].objects, 0) + "; with sound libraries " +
                         bench::fixed(contenders[1].objects, 0),
                     "-", "-"}});
    return 0;
}
