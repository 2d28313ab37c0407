// What lining A and B up adds to a drop: two 5-minute files (a WAV and an
// MP3, as a listener compares them), measured at the output's usual rate,
// against opening the same two files alone; a 60-minute file against a
// 5-minute one; and the memory the measurement takes and gives back.
//
//   bench_lineup [--repeats N]

#include "media/lineup.h"

#include "media/movie.h"
#include "media/preroll.h"
#include "mediafiles.h"
#include "stats.h"
#include "table.h"

#include <QCoreApplication>
#include <QFile>
#include <fstream>
#include <iostream>

namespace {

constexpr int kRate = 48000;

// Resident and peak resident memory of this process, in MB.
double statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return NAN;
}

// Lets the peak start again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Opening as the engine does it: the file, then its kept beginning.
std::shared_ptr<media::FileMovie> open(const QString& path) {
    auto movie = media::FileMovie::open(path);
    if (movie)
        (void)media::prerollOf(*movie, kRate);
    return movie;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeats = 9;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));

    bench::MediaFiles files;
    const QString wav = files.tone(bench::formatNamed("WAV"), 300);
    const QString mp3 = wav.isEmpty() ? QString() : files.tone(bench::formatNamed("MP3"), 300);
    const QString longMp3 = mp3.isEmpty() ? QString() : files.tone(bench::formatNamed("MP3"), 3600);
    std::vector<bench::Row> rows;
    if (longMp3.isEmpty()) {
        std::cerr << "bench_lineup: " << files.error() << '\n';
        rows.push_back({"Lining up two 5-min files", "n/a", "files not made", "≤ 100 ms", "n/a"});
        bench::publish(rows);
        return 0;
    }

    std::vector<double> opening, lining, liningLong;
    // Freed once done: what stays resident is judged over all the rounds,
    // against what was resident after the first one, as each round opens
    // its movies anew.
    double peakMb = 0, afterFirstMb = 0;
    bool ok = true;
    // The first round warms the caches and the libraries; it is not counted.
    for (int i = 0; ok && i <= repeats; ++i) {
        const auto t0 = bench::Clock::now();
        auto a = open(wav);
        auto b = open(mp3);
        const auto t1 = bench::Clock::now();
        auto c = open(longMp3);
        ok = a && b && c;
        if (!ok)
            break;
        const double before = statusMb("VmRSS:");
        resetPeak();
        const auto t2 = bench::Clock::now();
        {
            const auto pair = media::lineUp(a, b, kRate);
        }
        const auto t3 = bench::Clock::now();
        const double peak = statusMb("VmHWM:") - before;
        {
            const auto pair = media::lineUp(a, c, kRate);
        }
        const auto t4 = bench::Clock::now();
        if (i == 0) {
            afterFirstMb = statusMb("VmRSS:");
            continue;
        }
        opening.push_back(bench::msBetween(t0, t1));
        lining.push_back(bench::msBetween(t2, t3));
        liningLong.push_back(bench::msBetween(t3, t4));
        peakMb = std::max(peakMb, peak);
    }
    const double heldMb = statusMb("VmRSS:") - afterFirstMb;
    if (!ok) {
        rows.push_back({"Lining up two 5-min files", "n/a", "a file did not open", "≤ 100 ms", "n/a"});
        bench::publish(rows);
        return 0;
    }
    // Where the time goes: decoding the two beginnings, and the correlation.
    std::vector<double> decoding, correlating;
    for (int i = 0; i < repeats; ++i) {
        const auto a = media::FileMovie::open(wav), b = media::FileMovie::open(mp3);
        const int64_t frames = media::alignment::framesToRead(kRate);
        const auto t0 = bench::Clock::now();
        const auto ma = media::monoBeginning(*a, kRate, frames), mb = media::monoBeginning(*b, kRate, frames);
        const auto t1 = bench::Clock::now();
        (void)media::alignment::measure(ma, mb, kRate);
        const auto t2 = bench::Clock::now();
        decoding.push_back(bench::msBetween(t0, t1));
        correlating.push_back(bench::msBetween(t1, t2));
    }
    std::cout << "of which decoding " << bench::summary(decoding, 2) << " ms, correlating "
              << bench::summary(correlating, 2) << " ms\n";
    const double o = bench::median(opening), l = bench::median(lining), ll = bench::median(liningLong);
    std::cout << "opening a 5-min WAV and MP3: " << bench::summary(opening, 2) << " ms\n"
              << "lining them up at " << kRate << " Hz: " << bench::summary(lining, 2) << " ms\n"
              << "lining up the WAV with a 60-min MP3: " << bench::summary(liningLong, 2) << " ms\n"
              << "memory: peak " << bench::fixed(peakMb, 1) << " MB over what was resident, "
              << bench::fixed(heldMb, 1) << " MB more resident after " << repeats
              << " more rounds than after the first\n";
    rows.push_back({"Lining up two 5-min files (WAV, MP3) at 48 kHz", bench::fixed(l, 1) + " ms",
                    "opening both alone " + bench::fixed(o, 1) + " ms", "≤ 100 ms", bench::met(l <= 100)});
    rows.push_back({"Lining up, 60 min / 5 min", bench::fixed(ll / l, 2),
                    "5 min " + bench::fixed(l, 1) + " ms, 60 min " + bench::fixed(ll, 1) + " ms", "≤ 1.2",
                    bench::met(ll / l <= 1.2)});
    rows.push_back(
        {"Lining up: memory kept, " + std::to_string(repeats) + " rounds", bench::fixed(heldMb, 1) + " MB",
         "peak while measuring " + bench::fixed(peakMb, 1) + " MB", "≤ 1 MB", bench::met(heldMb <= 1)});
    bench::publish(rows);
    return 0;
}
