// At rest: what the player costs once the sound has stopped, and how soon it
// sounds again. A child process plays warm switches (from a silent movie to
// a tone, as bench_switch does), then stops and rests; 10 s after the last
// play its CPU time is taken over a window, and then it plays the tone again.
// This process only records the monitor, so the child's CPU is the player's
// alone; both stamp times on the same monotonic clock.
//
//   bench_rest [--warm N] [--rests R] [--cpu-seconds W] [--output libpulse|pipewire] [--quantum N]

#include "media/engine.h"
#include "media/movie.h"
#include "mediafiles.h"
#include "monitor.h"
#include "onset.h"
#include "playeroutput.h"
#include "process.h"
#include "qtwait.h"
#include "server.h"
#include "sine.h"
#include "stats.h"
#include "table.h"
#include "usage.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

namespace {

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;
constexpr int kRestBeforeCpuMs = 10000;

struct Args {
    int warm = 15;
    int rests = 2;
    double cpuSeconds = 10;
    QString silence, tone; // the child's files
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now().time_since_epoch())
        .count();
}

void stamp(const std::string& key, int index) {
    bench::report(key + "_" + std::to_string(index), std::to_string(nowNs()));
}

// CPU of this process, in percent of one core, over ms of idle event loop.
double cpuPercentOver(int ms) {
    const bench::CpuUse use = bench::cpuWhilePumping(ms);
    return use.cpuSeconds / use.wallSeconds * 100;
}

int child(const Args& args, std::shared_ptr<media::Playout> output) {
    QString why;
    const auto silence = media::FileMovie::open(args.silence, &why);
    const auto tone = silence ? media::FileMovie::open(args.tone, &why) : nullptr;
    if (!tone) {
        bench::report("error", why.toStdString());
        return 1;
    }
    const auto engine = media::makeEngine(std::move(output));
    const auto player = engine->makePlayer(nullptr);
    auto start = [&](const std::shared_ptr<media::Movie>& movie) {
        player->setMovie(movie);
        player->setPosition(0);
        player->play();
    };
    // A new stream on the null sink may take a second or two to leave the
    // sink's idle latency; the switches are timed after that.
    start(silence);
    bench::pumpFor(2000);
    std::mt19937 rng(5);
    // The first switch warms up; the parent leaves it out.
    for (int i = 0; i <= args.warm; ++i) {
        start(silence);
        bench::pauseAtRandom(rng, 150, 175);
        stamp("warm_ns", i);
        start(tone);
        bench::pumpFor(250);
    }
    start(silence);
    bench::report("playing_cpu_percent", cpuPercentOver(static_cast<int>(args.cpuSeconds * 1000)));
    for (int r = 0; r < args.rests; ++r) {
        player->stop();
        bench::pumpFor(kRestBeforeCpuMs);
        bench::report("rest_cpu_percent_" + std::to_string(r),
                      cpuPercentOver(static_cast<int>(args.cpuSeconds * 1000)));
        stamp("rest_ns", r);
        start(tone);
        bench::pumpFor(600);
    }
    player->stop();
    return 0;
}

// From a call stamped by the child to the first sound on the monitor after
// it. Only a call made in silence counts: the monitor must have been quiet
// for the 20 ms before it.
std::optional<double> onsetAfter(const bench::MonitorCapture& capture, int64_t ns, std::string* why) {
    const bench::Clock::time_point call{std::chrono::nanoseconds(ns)};
    const size_t at = capture.indexAt(call);
    const size_t quiet = static_cast<size_t>(capture.rate() / 50);
    const bench::OnsetOptions options;
    const auto before = capture.samples(at > quiet ? at - quiet : 0, at);
    if (before.size() < quiet || bench::firstAbove(before, 0, options.threshold)) {
        *why = "not called in silence";
        return std::nullopt;
    }
    size_t cursor = at;
    const auto found = capture.findSound(&cursor, options.threshold);
    if (!found || bench::msBetween(call, capture.arrival(*found)) > options.timeoutMs) {
        *why = "no sound";
        return std::nullopt;
    }
    return bench::msBetween(call, capture.arrival(*found));
}

struct Series {
    std::vector<double> ms;
    std::vector<std::string> faults;
};

Series onsets(const bench::MonitorCapture& capture, const bench::ChildResult& r, const std::string& key,
              int first, int count) {
    Series s;
    for (int i = first; i < count; ++i) {
        const auto it = r.values.find(key + "_" + std::to_string(i));
        std::string why = "not stamped";
        std::optional<double> ms;
        if (it != r.values.end())
            ms = onsetAfter(capture, std::stoll(it->second), &why);
        if (ms)
            s.ms.push_back(*ms);
        else
            s.faults.push_back(key + " " + std::to_string(i) + ": " + why);
    }
    return s;
}

std::string joined(const std::vector<double>& values, int decimals) {
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? ", " : "") << bench::fixed(values[i], decimals);
    return out.str();
}

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--warm")
            a.warm = std::max(3, std::atoi(argv[++i]));
        else if (arg == "--rests")
            a.rests = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--cpu-seconds")
            a.cpuSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (bench::isOutputOption(arg))
            ++i; // read by bench::playerOutput
        else if (arg == "--child" && i + 2 < argc) {
            a.silence = QString::fromLocal8Bit(argv[++i]);
            a.tone = QString::fromLocal8Bit(argv[++i]);
        }
    }
    return a;
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (!bench::privateSoundServer())
        return 2;
    const Args args = parse(argc, argv);
    if (!args.silence.isEmpty())
        return child(args, bench::playerOutput(argc, argv).output);

    // The child plays on the output named here; this process only asks
    // which way its sound takes.
    const std::string path = bench::soundPath(argc, argv);
    const std::string restFigure = bench::underName("First play after 10 s at rest (ms)", path);
    const std::string cpuFigure =
        bench::underName("CPU at rest, 10 s after the last play (% of a core)", path);
    // The same allowance on every server: what a rest costs the next start
    // is a stream to wake or to open again, not the way the sound takes.
    const int restAllowance = 10;
    const std::string restTarget = "≤ warm switch + " + std::to_string(restAllowance);
    bench::MediaFiles files;
    const QString silence = files.silence48k(30);
    const QString tone = files.sine48k(kToneHz, 5, kToneAmplitude);
    bench::MonitorCapture capture;
    std::string error;
    if (silence.isEmpty() || tone.isEmpty())
        error = files.error();
    else
        capture.start(&error);
    if (!error.empty()) {
        std::cerr << "bench_rest: " << error << '\n';
        bench::publish(
            {{restFigure, "n/a", error, restTarget, "n/a"}, {cpuFigure, "n/a", error, "< 0.5", "n/a"}});
        return 1;
    }
    std::cout << "server " << bench::soundServer() << "; " << args.warm << " warm switches, " << args.rests
              << " rests, CPU over " << args.cpuSeconds << " s\n";
    const int timeoutMs = 60000 + args.warm * 500 +
                          args.rests * (kRestBeforeCpuMs + static_cast<int>(args.cpuSeconds * 1000) + 1000);
    const auto r = bench::runChild(QCoreApplication::applicationFilePath(),
                                   QStringList{"--child", silence, tone, "--warm", QString::number(args.warm),
                                               "--rests", QString::number(args.rests), "--cpu-seconds",
                                               QString::number(args.cpuSeconds)}
                                       << bench::outputArguments(argc, argv),
                                   QProcessEnvironment::systemEnvironment(), timeoutMs);
    bench::pumpFor(300); // the last sound still on its way to the monitor
    capture.stop();
    if (!r.ok) {
        std::cerr << "bench_rest: player " << r.outcome << '\n' << r.output;
        bench::publish({{restFigure, "n/a", "player " + r.outcome, restTarget, "n/a"},
                        {cpuFigure, "n/a", "player " + r.outcome, "< 0.5", "n/a"}});
        return 1;
    }

    const Series warm = onsets(capture, r, "warm_ns", 1, args.warm + 1);
    const Series rest = onsets(capture, r, "rest_ns", 0, args.rests);
    std::vector<double> restCpu;
    for (int i = 0; i < args.rests; ++i)
        restCpu.push_back(r.number("rest_cpu_percent_" + std::to_string(i)));
    const double playingCpu = r.number("playing_cpu_percent");
    std::cout << "warm switch: " << bench::summary(warm.ms, 2) << " ms\n"
              << "first play after rest: " << joined(rest.ms, 2) << " ms\n"
              << "CPU at rest: " << joined(restCpu, 3) << " % of a core; playing silence "
              << bench::fixed(playingCpu, 2) << " %\n";
    for (const auto& f : warm.faults)
        std::cout << "  " << f << '\n';
    for (const auto& f : rest.faults)
        std::cout << "  " << f << '\n';

    // Every rest counts: the slowest return and the busiest rest are the figures.
    const double warmMs = bench::median(warm.ms);
    const double restMs = rest.ms.empty() ? NAN : *std::max_element(rest.ms.begin(), rest.ms.end());
    const double cpu = bench::percentile(restCpu, 100);
    const bool restComplete = rest.faults.empty() && !std::isnan(warmMs);
    std::string restNote =
        "warm switch " + bench::fixed(warmMs, 1) + " (median of " + std::to_string(warm.ms.size()) + ")";
    if (!rest.faults.empty())
        restNote += "; " + rest.faults.front();
    const std::string many = args.rests > 1 ? "worst of " + std::to_string(args.rests) + ": " : "";
    bench::publish({{restFigure, many + bench::fixed(restMs, 1), restNote,
                     restTarget + " = " + bench::fixed(warmMs + restAllowance, 1),
                     restComplete ? bench::met(restMs <= warmMs + restAllowance) : "n/a"},
                    {cpuFigure, many + bench::fixed(cpu, 2),
                     "playing silence " + bench::fixed(playingCpu, 2) + " over " +
                         bench::fixed(args.cpuSeconds, 0) + " s",
                     "< 0.5", std::isnan(cpu) ? "n/a" : bench::met(cpu < 0.5)}});
    return 0;
}
