// Glitches: play a sine while the GUI thread stalls for 50 ms every 600 ms,
// or while CPU-bound processes of normal priority compete for the cores (or
// both), record the sink's monitor and count the discontinuities (dropouts,
// repeated or skipped samples) against the ideal sine.
//
//   bench_glitch [--seconds 60|30] [--writer-ms 20] [--writer-seconds S|0] [--control-seconds 10|0]
//                [--no-stalls | --sleeping-stalls] [--hogs N]
//                [--output libpulse|pipewire] [--buffer-ms B] [--latency-ms L] [--quantum N]

#include "media/engine.h"
#include "media/movie.h"
#include "mediafiles.h"
#include "monitor.h"
#include "onset.h"
#include "playeroutput.h"
#include "qtwait.h"
#include "refwriter.h"
#include "server.h"
#include "sine.h"
#include "stats.h"
#include "table.h"
#include "usage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 4997 Hz turns the phase by 0.65 rad a sample, so a single skipped or
// repeated sample moves the fitted phase far beyond the noise; the odd
// frequency keeps the sine out of step with any block size.
constexpr double kHz = 4997;
constexpr double kAmplitude = 0.5;
constexpr double kRate = 48000;
constexpr size_t kEdge = 2400; // 50 ms left out at each end: the fades

// The detector must find faults put into a clean sine on purpose, and none
// in the clean sine itself; otherwise its count means nothing.
bool detectorFindsInjectedFaults() {
    std::vector<float> clean(96000);
    for (size_t n = 0; n < clean.size(); ++n) {
        const double v =
            kAmplitude * std::sin(2 * std::numbers::pi * kHz / kRate * static_cast<double>(n) + 0.3);
        clean[n] = static_cast<float>(std::round(v * 32767) / 32767); // as 16-bit samples come back
    }
    std::vector<float> faulty(clean.begin(), clean.begin() + 20000); // then one sample skipped
    faulty.insert(faulty.end(), clean.begin() + 20001, clean.begin() + 45000);
    faulty.insert(faulty.end(), clean.begin() + 44999, clean.begin() + 70000); // one repeated
    faulty.insert(faulty.end(), 240, 0.0f);                                    // a 5 ms dropout
    faulty.insert(faulty.end(), clean.begin() + 70000, clean.end());
    const auto a = bench::checkSine(clean, kHz, kRate);
    const auto b = bench::checkSine(faulty, kHz, kRate);
    std::cout << "detector check: clean sine " << a.discontinuities.size() << " faults (noise "
              << bench::fixed(a.noise / a.amplitude * 1e6, 1) << " ppm of the amplitude); 3 injected, "
              << b.discontinuities.size() << " found\n";
    return a.discontinuities.empty() && b.discontinuities.size() == 3;
}

struct Outcome {
    bool heard = false;
    double seconds = 0; // from the first to the last sample heard
    bench::SineCheck check;
};

// Starts a sine player, records the monitor until it has finished, and
// checks the steady part of what came through.
Outcome record(const std::function<void()>& start, const std::function<bool()>& finished, int timeoutMs) {
    bench::MonitorCapture capture;
    std::string error;
    Outcome out;
    if (!capture.start(&error)) {
        std::cerr << "bench_glitch: " << error << '\n';
        return out;
    }
    bench::waitForQuiet(capture);
    const size_t from = capture.size();
    start();
    bench::pumpUntil(finished, timeoutMs);
    bench::pumpFor(300); // the tail still on its way to the monitor
    const auto recorded = capture.samples(from, capture.size());
    capture.stop();
    const auto first = bench::firstAbove(recorded, 0, 0.002f);
    const size_t last = bench::endOfSound(recorded, 0.002f);
    if (!first || last < *first + 2 * kEdge + 4800) {
        std::cerr << "bench_glitch: the sine did not come through (" << recorded.size()
                  << " samples recorded)\n";
        return out;
    }
    out.heard = true;
    out.seconds = static_cast<double>(last - *first) / kRate;
    const std::vector<float> steady(recorded.begin() + static_cast<std::ptrdiff_t>(*first + kEdge),
                                    recorded.begin() + static_cast<std::ptrdiff_t>(last - kEdge));
    out.check = bench::checkSine(steady, kHz, kRate);
    std::cout << "  heard " << bench::fixed(out.seconds, 3) << " s; amplitude "
              << bench::fixed(out.check.amplitude, 4) << "; net slip "
              << bench::fixed(out.check.netSlipSamples, 2) << " samples; " << out.check.discontinuities.size()
              << " discontinuities\n";
    for (size_t i = 0; i < out.check.discontinuities.size() && i < 20; ++i)
        std::cout << "    at "
                  << bench::fixed(static_cast<double>(out.check.discontinuities[i] + kEdge) / kRate, 3)
                  << " s\n";
    return out;
}

// A libpulse writer on a thread of its own, with the player's buffer as its
// target latency, under the same stalls: what this machine allows.
std::string writerComparison(int seconds, int latencyMs) {
    bench::ReferenceWriter writer(latencyMs);
    std::string error;
    if (!writer.start(&error))
        return "writer: " + error;
    std::cout << "libpulse writer, " << latencyMs << " ms target latency, " << seconds << " s:\n";
    const Outcome o = record([&] { writer.play(kHz, kAmplitude, static_cast<int64_t>(seconds * kRate)); },
                             [&] { return !writer.playing(); }, seconds * 1000 + 5000);
    if (!o.heard)
        return "writer not heard";
    return "libpulse writer " + std::to_string(latencyMs) +
           " ms: " + std::to_string(o.check.discontinuities.size());
}

// The same check on the same sine played by paplay with its ample default
// buffer, under the same conditions: what the capture path and the server
// add on their own. Nothing when it was not heard.
std::optional<size_t> control(bench::MediaFiles& files, int seconds, std::string* text) {
    const QString path = files.sine48k(kHz, seconds, kAmplitude);
    if (path.isEmpty()) {
        *text = files.error();
        return std::nullopt;
    }
    std::cout << "control, paplay, " << seconds << " s:\n";
    QProcess paplay;
    const Outcome o = record([&] { paplay.start("paplay", {path}); },
                             [&] { return paplay.state() == QProcess::NotRunning; }, seconds * 1000 + 5000);
    if (!o.heard) {
        *text = "not heard";
        return std::nullopt;
    }
    *text = std::to_string(o.check.discontinuities.size());
    return o.check.discontinuities.size();
}

// A CPU-bound process of normal priority, as on a busy desktop: it spins
// until it is stopped, or until its parent is gone.
[[noreturn]] void hog() {
    const pid_t parent = getppid();
    for (;;) {
        volatile unsigned sum = 0;
        for (unsigned i = 0; i < 10'000'000; ++i)
            sum = sum + i;
        if (getppid() != parent)
            std::_Exit(0);
    }
}

// Hogs run as children of this benchmark and are stopped by their process
// ids when it is done.
class Hogs {
public:
    explicit Hogs(int count) {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QCoreApplication::applicationFilePath(), {"--hog"});
            if (p->waitForStarted(5000)) {
                std::cout << "CPU-bound process " << p->processId() << " started\n";
                processes_.push_back(std::move(p));
            }
        }
    }
    ~Hogs() {
        for (auto& p : processes_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    int running() const { return static_cast<int>(processes_.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--hog")
        hog();
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    int seconds = 60;
    int controlSeconds = 10;
    int writerMs = 20;
    int writerSeconds = -1; // as long as our run
    int hogCount = 0;
    bool stalls = true;
    bool sleeping = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::clamp(std::atoi(argv[++i]), 5, 600);
        else if (a == "--control-seconds" && i + 1 < argc)
            controlSeconds = std::clamp(std::atoi(argv[++i]), 0, 600);
        else if (a == "--writer-ms" && i + 1 < argc)
            writerMs = std::clamp(std::atoi(argv[++i]), 1, 1000);
        else if (a == "--writer-seconds" && i + 1 < argc)
            writerSeconds = std::clamp(std::atoi(argv[++i]), 0, 600);
        else if (a == "--hogs" && i + 1 < argc)
            hogCount = std::clamp(std::atoi(argv[++i]), 0, 16);
        else if (bench::isOutputOption(a) && i + 1 < argc)
            ++i; // read by bench::playerOutput
        else if (a == "--no-stalls")
            stalls = false;
        else if (a == "--sleeping-stalls")
            sleeping = true;
    }
    if (!bench::privateSoundServer())
        return 2;
    if (writerSeconds < 0)
        writerSeconds = seconds;
    std::string conditions;
    if (stalls)
        conditions += sleeping ? ", GUI sleeps 50 ms / 600 ms" : ", GUI stalls 50 ms / 600 ms";
    if (hogCount > 0)
        conditions += ", " + std::to_string(hogCount) + " CPU-bound processes";
    if (conditions.empty())
        conditions = ", quiet";
    const std::string figure = bench::underName("Gaps, " + std::to_string(seconds) + " s sine" + conditions,
                                                bench::soundPath(argc, argv));
    std::cout << "server " << bench::soundServer() << '\n';
    if (!detectorFindsInjectedFaults()) {
        bench::publish({{figure, "n/a", "the detector failed its own check", "0", "n/a"}});
        return 1;
    }

    bench::MediaFiles files;
    const QString path = files.sine48k(kHz, seconds, kAmplitude);
    QString why;
    auto movie = path.isEmpty() ? nullptr : media::FileMovie::open(path, &why);
    if (!movie) {
        std::cerr << "bench_glitch: " << (path.isEmpty() ? files.error() : why.toStdString()) << '\n';
        bench::publish({{figure, "n/a", "no movie", "0", "n/a"}});
        return 1;
    }

    // By default the stall keeps the CPU busy, as a slow paint would; a
    // sleeping stall tells a starved GUI thread from a starved CPU.
    QTimer stall;
    stall.setInterval(600);
    QObject::connect(&stall, &QTimer::timeout, [sleeping] {
        const auto until = bench::Clock::now() + std::chrono::milliseconds(50);
        if (sleeping)
            std::this_thread::sleep_until(until);
        while (bench::Clock::now() < until) {
        }
    });
    if (stalls)
        stall.start();

    // They run through every player of the run, the comparisons included.
    const Hogs hogs(hogCount);
    if (hogs.running() != hogCount) {
        bench::publish({{figure, "n/a", "the CPU-bound processes did not start", "0", "n/a"}});
        return 1;
    }
    const bench::PlayerOutput output = bench::playerOutput(argc, argv);
    struct Ends final : media::Player::Listener {
        bool ended = false;
        void played() override {}
        void stopped() override { ended = true; }
    } ends;
    const auto engine = media::makeEngine(output.output);
    const auto player = engine->makePlayer(&ends);
    const bool& ended = ends.ended;
    std::cout << "ours (" << output.description << "), " << seconds << " s movie (duration "
              << bench::fixed(movie->duration(), 3) << " s), load average "
              << bench::fixed(bench::loadAverage(), 2) << ":\n";
    const double cpuBefore = bench::cpuSeconds();
    const Outcome ours = record(
        [&] {
            player->setMovie(movie);
            player->setPosition(0);
            player->play();
        },
        [&] { return ended; }, seconds * 1000 + 5000);
    std::cout << "  CPU " << bench::fixed(bench::cpuSeconds() - cpuBefore, 2) << " s (stalls included); "
              << bench::deviceBuffer(output) << '\n';
    // The comparisons run while the GUI thread goes on stalling: the capture
    // must not care, and the writer is not a Qt client at all.
    std::string comparison;
    if (writerSeconds > 0)
        comparison = writerComparison(writerSeconds, writerMs);
    std::optional<size_t> controlCount;
    if (controlSeconds > 0) {
        std::string text;
        controlCount = control(files, controlSeconds, &text);
        comparison += std::string(comparison.empty() ? "" : "; ") + "paplay " +
                      std::to_string(controlSeconds) + " s: " + text;
    }
    stall.stop();
    if (!ours.heard) {
        bench::publish({{figure, "n/a", "no sound on the monitor", "0", "n/a"}});
        return 1;
    }
    const size_t count = ours.check.discontinuities.size();
    // The monitor capture of PipeWire's compatibility server gaps on its own
    // at times; there a gap counts only beyond those of paplay in the same
    // conditions over as long a run.
    if (bench::onPipeWire() && controlSeconds >= seconds) {
        const bool met = controlCount && count <= *controlCount;
        bench::publish({{figure, std::to_string(count), comparison, "0 beyond paplay's",
                         controlCount ? bench::met(met) : "n/a"}});
    } else {
        bench::publish({{figure, std::to_string(count), comparison, "0", bench::met(count == 0)}});
    }
    return 0;
}
