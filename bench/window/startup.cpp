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
#include <QDir>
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

struct Launch {
    double paintMs = NAN;  // from just before the start to the first paint
    double loadedMs = NAN; // to the media module loaded (with --after)
    QStringList atPaint;   // the shared objects loaded by the first paint
    QStringList loaded;    // and once the module had loaded
    std::string outcome;
};

Launch launch(const QString& program, const QProcessEnvironment& env) {
    Launch l;
    const auto start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now().time_since_epoch()).count();
    const auto r = bench::runChild(program, {}, env, 30000);
    l.outcome = r.outcome;
    if (!r.ok)
        return l;
    const auto list = [&r](const std::string& key) {
        const auto it = r.values.find(key);
        return it == r.values.end() ? QStringList()
                                    : QString::fromStdString(it->second).split(u':', Qt::SkipEmptyParts);
    };
    l.paintMs = (r.number("first_paint_ns") - static_cast<double>(start)) / 1e6;
    l.loadedMs = (r.number("loaded_ns") - static_cast<double>(start)) / 1e6;
    l.atPaint = list("first_paint_list");
    l.loaded = list("loaded_list");
    return l;
}

// The media module of the program: beside it (build tree) or in its private
// library folder (installed).
QString moduleOf(const QString& program) {
    const QDir bin = QFileInfo(program).absoluteDir();
    for (const QString& p :
         {bin.filePath("sonivara-media.so"),
          bin.filePath(QStringLiteral(SONIVARA_MODULE_FROM_BINDIR) + "/sonivara-media.so")})
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    return {};
}

void printDifference(const char* title, const QStringList& from, const QStringList& to) {
    QStringList added;
    for (const QString& o : to)
        if (!from.contains(o))
            added << o;
    std::cout << title << " (" << added.size() << "):\n";
    for (const QString& o : added)
        std::cout << "  " << o.toStdString() << '\n';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    int launches = 15;
    bool verbose = false;
    QString platform = "xvfb";
    QString program = dir + "/sonivara";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose")
            verbose = true;
        else if (i + 1 >= argc)
            break;
        else if (a == "--launches")
            launches = std::max(1, std::atoi(argv[++i]));
        else if (a == "--platform")
            platform = argv[++i];
        else if (a == "--program")
            program = QFileInfo(argv[++i]).absoluteFilePath();
    }
    const QString bare = dir + "/bench_bare_window", probe = dir + "/libsonivara_firstpaint_probe.so";
    const QString module = moduleOf(program);
    for (const QString& f : {program, bare, probe, module}) {
        if (f.isEmpty() || !QFileInfo::exists(f)) {
            std::cerr << "bench_startup: " << (f.isEmpty() ? "the media module" : f.toStdString())
                      << " not built\n";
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
    // The bare window once more with the media module (and so FFmpeg and
    // libpulse) loaded into it at start: what the program would cost if it
    // linked its engine. The program waits for its module after painting.
    struct Contender {
        std::string name;
        QString path;
        QProcessEnvironment env;
        std::vector<double> paintMs, loadedMs;
        Launch last;
    };
    std::vector<Contender> contenders{{"bare window", bare, env, {}, {}, {}},
                                      {"bare window + media module", bare, env, {}, {}, {}},
                                      {"sonivara", program, env, {}, {}, {}}};
    contenders[0].env.insert("SONIVARA_FIRST_PAINT_PROBE", "1");
    contenders[1].env.insert("SONIVARA_FIRST_PAINT_PROBE", "1");
    contenders[1].env.insert("LD_PRELOAD", probe + ':' + module);
    contenders[2].env.insert("SONIVARA_FIRST_PAINT_PROBE", "Fenster1");
    contenders[2].env.insert("SONIVARA_FIRST_PAINT_PROBE_AFTER", "/sonivara-media.so");

    // One launch each to warm the page cache, then round after round.
    for (Contender& c : contenders) {
        c.last = launch(c.path, c.env);
        if (std::isnan(c.last.paintMs)) {
            std::cerr << "bench_startup: " << c.name << ": " << c.last.outcome << '\n';
            bench::publish({{"Start-up to first paint (ms)", "n/a", c.name + " " + c.last.outcome,
                             "ratio ≤ 1.5", "n/a"}});
            return 1;
        }
    }
    for (int i = 0; i < launches; ++i) {
        for (Contender& c : contenders) {
            const Launch l = launch(c.path, c.env);
            if (std::isnan(l.paintMs)) {
                std::cerr << "bench_startup: " << c.name << ": " << l.outcome << '\n';
                continue;
            }
            c.paintMs.push_back(l.paintMs);
            if (!std::isnan(l.loadedMs))
                c.loadedMs.push_back(l.loadedMs);
            c.last = l;
        }
    }
    const Contender &bareWindow = contenders[0], &withModule = contenders[1], &ours = contenders[2];
    std::cout << "platform " << platform.toStdString() << ", media module " << module.toStdString() << '\n';
    for (const Contender& c : contenders)
        std::cout << c.name << ": first paint " << bench::summary(c.paintMs, 1) << " ms, "
                  << c.last.atPaint.size() << " shared objects at first paint\n";
    std::cout << "sonivara: media module loaded " << bench::summary(ours.loadedMs, 1) << " ms after start, "
              << ours.last.loaded.size() << " shared objects then\n";
    if (verbose) {
        printDifference("loaded by sonivara at first paint, not by the bare window", bareWindow.last.atPaint,
                        ours.last.atPaint);
        printDifference("loaded by the bare window, not by sonivara at first paint", ours.last.atPaint,
                        bareWindow.last.atPaint);
        printDifference("loaded with the media module, after the first paint", ours.last.atPaint,
                        ours.last.loaded);
    }
    const double o = bench::median(ours.paintMs), t = bench::median(bareWindow.paintMs);
    const auto count = [](const QStringList& l) { return std::to_string(l.size()); };
    bench::publish(
        {{"Start-up to first paint, " + platform.toStdString() + " (ms)", bench::fixed(o, 1),
          "bare Qt window " + bench::fixed(t, 1) + "; with the media module " +
              bench::fixed(bench::median(withModule.paintMs), 1),
          "ratio ≤ 1.5 (is " + bench::fixed(o / t, 2) + ")",
          std::isnan(o / t) ? "n/a" : bench::met(o / t <= 1.5)},
         {"Shared objects loaded at first paint", count(ours.last.atPaint),
          "bare Qt window " + count(bareWindow.last.atPaint) + "; with the media module " +
              count(withModule.last.atPaint) + "; sonivara once its module loaded " + count(ours.last.loaded),
          "-", "-"},
         {"Media module loaded, from start (ms)", bench::fixed(bench::median(ours.loadedMs), 1),
          "after the first paint", "-", "-"}});
    return 0;
}
