// Start-up: the time from starting the real program to the first paint of
// its main window, against a bare Qt Widgets window. Both run under Xvfb (a
// real X server) when it is installed, else on the offscreen platform. A
// probe library loaded with LD_PRELOAD stamps the first paint and quits.
//
//   bench_startup [--launches N] [--platform xvfb|offscreen] [--program PATH]

#include "process.h"
#include "stats.h"
#include "table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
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

// Milliseconds from just before the start of the program to its first paint.
double launch(const QString& program, const QProcessEnvironment& env, std::string* outcome) {
    const auto start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now().time_since_epoch()).count();
    const auto r = bench::runChild(program, {}, env, 10000);
    *outcome = r.outcome;
    const double painted = r.number("first_paint_ns");
    return r.ok ? (painted - static_cast<double>(start)) / 1e6 : NAN;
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
    auto bareEnv = env, programEnv = env;
    bareEnv.insert("SONIVARA_FIRST_PAINT_PROBE", "1");
    programEnv.insert("SONIVARA_FIRST_PAINT_PROBE", "Fenster1");

    // One launch each to warm the page cache, then alternate.
    std::vector<double> ours, theirs;
    std::string outcome;
    for (const auto& [path, e] : {std::pair{bare, bareEnv}, std::pair{program, programEnv}}) {
        if (std::isnan(launch(path, e, &outcome))) {
            std::cerr << "bench_startup: " << path.toStdString() << ": " << outcome << '\n';
            bench::publish(
                {{"Start-up to first paint (ms)", "n/a",
                  QFileInfo(path).fileName().toStdString() + " " + outcome, "ratio ≤ 1.5", "n/a"}});
            return 1;
        }
    }
    for (int i = 0; i < launches; ++i) {
        const double b = launch(bare, bareEnv, &outcome);
        if (std::isnan(b))
            std::cerr << "bench_startup: bare window: " << outcome << '\n';
        else
            theirs.push_back(b);
        const double p = launch(program, programEnv, &outcome);
        if (std::isnan(p))
            std::cerr << "bench_startup: sonivara: " << outcome << '\n';
        else
            ours.push_back(p);
    }
    const double o = bench::median(ours), t = bench::median(theirs);
    std::cout << "platform " << platform.toStdString() << "\nsonivara: " << bench::summary(ours, 1)
              << " ms\nbare window: " << bench::summary(theirs, 1) << " ms\n";
    bench::publish(
        {{"Start-up to first paint, " + platform.toStdString() + " (ms)", bench::fixed(o, 1),
          "bare Qt window " + bench::fixed(t, 1), "ratio ≤ 1.5 (is " + bench::fixed(o / t, 2) + ")",
          std::isnan(o / t) ? "n/a" : bench::met(o / t <= 1.5)}});
    return 0;
}
