// What playing costs: CPU time per minute of playing an MP3, against
// QMediaPlayer (FFmpeg backend) playing the same file, and peak memory while
// playing a 60-minute file against a 1-minute file of the same format. Each
// player runs in a child process of its own, so the figures are its alone.
//
//   bench_usage [--only cpu|memory] [--cpu-seconds S] [--cpu-runs N] [--memory-seconds S] [--format FORMAT]
//               [--output libpulse|pipewire] [--buffer-ms B] [--latency-ms L] [--quantum N]

#include "usage.h"

#include "media/engine.h"
#include "media/movie.h"
#include "mediafiles.h"
#include "monitor.h"
#include "playeroutput.h"
#include "process.h"
#include "qtwait.h"
#include "server.h"
#include "stats.h"
#include "table.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

// The output options as given, handed on to our player's children.
QStringList outputOptions;
// The way our player's sound takes, for the figure's name.
std::string soundPath;

// The child: plays one file for a while and reports what that cost.
int play(const std::string& who, const QString& path, double seconds,
         std::shared_ptr<media::Playout> output) {
    double position = -1;
    double cpu = 0;
    if (who == "ours") {
        QString why;
        auto movie = media::FileMovie::open(path, &why);
        if (!movie) {
            bench::report("error", why.toStdString());
            return 1;
        }
        const auto engine = media::makeEngine(std::move(output));
        const auto player = engine->makePlayer(nullptr);
        player->setMovie(movie);
        player->setPosition(0);
        const auto before = bench::threadTimes();
        const double serverBefore = bench::serverCpuSeconds();
        cpu = bench::cpuWhilePumping(static_cast<int>(seconds * 1000), [&] { player->play(); }).cpuSeconds;
        bench::report("server_cpu_per_minute", (bench::serverCpuSeconds() - serverBefore) / seconds * 60);
        position = player->position();
        // Where the time went, thread by thread (on standard error, beside
        // the figures).
        std::cerr << "our player's threads:\n" << bench::threadProfile(before, bench::threadTimes(), seconds);
    } else {
        QAudioOutput qtOutput;
        QMediaPlayer player;
        player.setAudioOutput(&qtOutput);
        player.setSource(QUrl::fromLocalFile(path));
        cpu = bench::cpuWhilePumping(static_cast<int>(seconds * 1000), [&] { player.play(); }).cpuSeconds;
        position = static_cast<double>(player.position()) / 1000.0;
    }
    bench::report("cpu_per_minute", cpu / seconds * 60);
    bench::report("peak_rss_mb", bench::peakRssMb());
    bench::report("anon_rss_mb", bench::anonRssMb());
    bench::report("position", position);
    return 0;
}

struct Run {
    double value = NAN;
    std::string note;
    // What the sound server's processes ran for our stream, per minute of
    // play, beyond what they run for the monitor's own stream: through
    // pipewire-pulse the graph's cycles run there, not in our process, but
    // pipewire-pulse already wakes for every cycle to record the monitor.
    double server = NAN;
};

// The sound server's processes, per minute, while only the monitor records.
double serverIdleCpuPerMinute() {
    const double before = bench::serverCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    bench::pumpFor(2000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (bench::serverCpuSeconds() - before) / seconds * 60;
}

// Sound heard on the monitor, in seconds of samples that are not silent.
double heardSeconds(const bench::MonitorCapture& capture, size_t from) {
    const auto x = capture.samples(from, capture.size());
    const auto loud = std::count_if(x.begin(), x.end(), [](float v) { return std::fabs(v) >= 0.002f; });
    return static_cast<double>(loud) / capture.rate();
}

Run child(const std::string& who, const QString& path, double seconds, const std::string& key,
          bool serverShare = false) {
    auto env = QProcessEnvironment::systemEnvironment();
    if (who == "qmediaplayer")
        env.insert("QT_MEDIA_BACKEND", "ffmpeg");
    // Listening in this process costs the child nothing, and shows it really played.
    bench::MonitorCapture capture;
    std::string error;
    if (!capture.start(&error))
        std::cerr << "bench_usage: " << error << '\n';
    const double serverIdle = serverShare ? serverIdleCpuPerMinute() : NAN;
    const size_t from = capture.size();
    // "ours through libpulse" is our player on the libpulse output, beside
    // the PipeWire output's run.
    const bool viaLibpulse = who == "ours through libpulse";
    QStringList args{"--child", viaLibpulse ? "ours" : QString::fromStdString(who), path,
                     QString::number(seconds)};
    if (viaLibpulse)
        args << "--output" << "libpulse";
    else if (who == "ours")
        args += outputOptions;
    const auto r = bench::runChild(QCoreApplication::applicationFilePath(), args, env,
                                   static_cast<int>(seconds * 1000) + 60000);
    Run out;
    out.value = r.ok ? r.number(key) : NAN;
    out.server = r.ok ? r.number("server_cpu_per_minute") - serverIdle : NAN;
    const double heard = heardSeconds(capture, from);
    out.note = r.ok ? "position " + bench::fixed(r.number("position"), 1) + " s, heard " +
                          bench::fixed(heard, 1) + " s"
                    : r.outcome;
    // A player that did not really play would look cheap. A new stream on
    // the null sink stays silent for up to 2 s while the sink leaves its
    // idle latency, so half the time heard is proof enough.
    if (r.ok && !(heard >= seconds * 0.5)) {
        out.note += " (not heard through)";
        out.value = NAN;
    }
    std::cout << "  " << who << " " << path.toStdString() << ": " << key << " " << bench::fixed(out.value, 3)
              << ", " << out.note << ", heap at the end " << bench::fixed(r.number("anon_rss_mb"), 1)
              << " MB";
    if (serverShare)
        std::cout << ", the server's processes for it " << bench::fixed(out.server, 3) << " s per minute";
    std::cout << '\n';
    return out;
}

// The MP3 is at 44.1 kHz and the sink at 48 kHz, so the figure includes the
// very-high-quality conversion. A single run swings with what else the
// machine does; runs of the two players alternate and the medians count.
bench::Row cpuRow(bench::MediaFiles& files, double seconds, int runs) {
    const std::string figure = "CPU per minute playing a 44.1 kHz MP3 (s)";
    const QString mp3 = files.tone(bench::formatNamed("MP3"), 60);
    if (mp3.isEmpty())
        return {bench::underName(figure, soundPath), "n/a", files.error(), "≤ 0.5", "n/a"};
    std::cout << "CPU, " << seconds << " s of play each, " << runs << " runs of each player in turn:\n";
    if (soundPath == "PipeWire") {
        // The PipeWire output is held to what the libpulse output costs.
        const Run ours = child("ours", mp3, seconds, "cpu_per_minute", true);
        const Run pulse = child("ours through libpulse", mp3, seconds, "cpu_per_minute", true);
        const double ratio = ours.value / pulse.value;
        return {bench::underName(figure, soundPath), bench::fixed(ours.value, 2),
                "libpulse output " + (std::isnan(pulse.value) ? pulse.note : bench::fixed(pulse.value, 2)) +
                    "; with the server's processes " + bench::fixed(ours.value + ours.server, 2) +
                    " against " + bench::fixed(pulse.value + pulse.server, 2),
                "≤ libpulse output (ratio " + bench::fixed(ratio, 2) + ")",
                std::isnan(ratio) ? "n/a" : bench::met(ratio <= 1)};
    }
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(child("ours", mp3, seconds, "cpu_per_minute").value);
        theirs.push_back(child("qmediaplayer", mp3, seconds, "cpu_per_minute").value);
    }
    const auto spread = [](const std::vector<double>& x) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        return bench::fixed(*lo, 2) + "–" + bench::fixed(*hi, 2);
    };
    const double o = bench::median(ours), t = bench::median(theirs);
    return {bench::underName(figure, soundPath), bench::fixed(o, 2) + " (" + spread(ours) + ")",
            "QMediaPlayer (FFmpeg) " + bench::fixed(t, 2) + " (" + spread(theirs) + "); medians of " +
                std::to_string(runs),
            "≤ 0.5", std::isnan(o) ? "n/a" : bench::met(o <= 0.5)};
}

bench::Row memoryRow(bench::MediaFiles& files, const bench::Format& format, double seconds) {
    const std::string figure = "Peak memory, " + format.name + " 60 min − 1 min (MB)";
    const QString shortFile = files.tone(format, 60);
    const QString longFile = shortFile.isEmpty() ? QString() : files.tone(format, 3600);
    if (longFile.isEmpty())
        return {figure, "n/a", files.error(), "≤ 10", "n/a"};
    std::cout << "Memory, " << format.name << ", " << seconds << " s of play each:\n";
    // One peak is one draw of how the heap's arenas happened to grow; where
    // it lands near the target, the median of three pairs decides.
    std::vector<double> shortPeaks, longPeaks;
    auto pair = [&] {
        shortPeaks.push_back(child("ours", shortFile, seconds, "peak_rss_mb").value);
        longPeaks.push_back(child("ours", longFile, seconds, "peak_rss_mb").value);
    };
    pair();
    if (!(longPeaks[0] - shortPeaks[0] < 5)) {
        pair();
        pair();
    }
    const double s = bench::median(shortPeaks), l = bench::median(longPeaks), diff = l - s;
    const std::string of = shortPeaks.size() > 1 ? " (medians of 3)" : "";
    return {figure, bench::fixed(diff, 1),
            "1 min " + bench::fixed(s, 1) + ", 60 min " + bench::fixed(l, 1) + of, "≤ 10",
            std::isnan(diff) ? "n/a" : bench::met(diff <= 10)};
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (!bench::privateSoundServer())
        return 2;
    if (argc >= 5 && std::string(argv[1]) == "--child")
        return play(argv[2], QString::fromLocal8Bit(argv[3]), std::atof(argv[4]),
                    bench::playerOutput(argc, argv).output);

    std::string only, formatName;
    double cpuSeconds = 20, memorySeconds = 5;
    int cpuRuns = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--only")
            only = argv[i + 1];
        else if (a == "--cpu-seconds")
            cpuSeconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (a == "--cpu-runs")
            cpuRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--memory-seconds")
            memorySeconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (a == "--format")
            formatName = argv[i + 1];
    }
    outputOptions = bench::outputArguments(argc, argv);
    soundPath = bench::soundPath(argc, argv);

    bench::MediaFiles files;
    std::vector<bench::Row> rows;
    if (only.empty() || only == "cpu")
        rows.push_back(cpuRow(files, cpuSeconds, cpuRuns));
    if (only.empty() || only == "memory") {
        for (const bench::Format& format : bench::formats()) {
            if (formatName.empty() || formatName == format.name)
                rows.push_back(memoryRow(files, format, memorySeconds));
        }
    }
    bench::publish(rows);
    return 0;
}
