// Open time: opening a 60-minute file must cost about what opening a
// 10-second file of the same format costs, because opening reads only the
// header and the first frame.
//
//   bench_open [--repeats N] [--only FORMAT]   (FORMAT: WAV AIFF MP3 MP2 AAC M4A MOV)

#include "media/movie.h"
#include "mediafiles.h"
#include "stats.h"
#include "table.h"

#include <QCoreApplication>

extern "C" {
#include <libavformat/avformat.h>
}

#include <iostream>

namespace {

struct Timing {
    std::vector<double> ms;
    double duration = 0;
    std::string error;
};

// Times one open; the movie is released outside the timed span.
bool timeOpen(const QString& path, Timing& t) {
    QString why;
    const auto start = bench::Clock::now();
    auto movie = media::FileMovie::open(path, &why);
    const auto end = bench::Clock::now();
    if (!movie) {
        t.error = why.toStdString();
        return false;
    }
    t.ms.push_back(bench::msBetween(start, end));
    t.duration = movie->duration();
    return true;
}

// The demuxer's own share: libavformat opening the container and reading its
// header, nothing more. Where this grows with the length, so must any player
// built on it.
bool timeDemuxerOpen(const QString& path, Timing& t) {
    const QByteArray local = path.toLocal8Bit();
    AVFormatContext* ctx = nullptr;
    const auto start = bench::Clock::now();
    const int rc = avformat_open_input(&ctx, local.constData(), nullptr, nullptr);
    const auto end = bench::Clock::now();
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        t.error = std::string("avformat_open_input: ") + text;
        return false;
    }
    avformat_close_input(&ctx);
    t.ms.push_back(bench::msBetween(start, end));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeats = 9;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }

    bench::MediaFiles files;
    std::vector<bench::Row> rows;
    for (const bench::Format& format : bench::formats()) {
        if (!only.empty() && only != format.name)
            continue;
        const QString shortFile = files.tone(format, 10);
        const QString longFile = shortFile.isEmpty() ? QString() : files.tone(format, 3600);
        if (longFile.isEmpty()) {
            std::cerr << "bench_open: " << files.error() << '\n';
            rows.push_back(
                {"Open " + format.name + ", 60 min / 10 s", "n/a", "files not made", "≤ 1.5", "n/a"});
            continue;
        }
        Timing shortOpen, longOpen;
        // The first round only warms caches and the libraries; the rest alternate.
        bool ok = timeOpen(shortFile, shortOpen) && timeOpen(longFile, longOpen);
        shortOpen.ms.clear();
        longOpen.ms.clear();
        for (int i = 0; ok && i < repeats; ++i)
            ok = timeOpen(shortFile, shortOpen) && timeOpen(longFile, longOpen);
        if (!ok) {
            const std::string why = shortOpen.error.empty() ? longOpen.error : shortOpen.error;
            std::cerr << "bench_open: " << format.name << ": " << why << '\n';
            rows.push_back(
                {"Open " + format.name + ", 60 min / 10 s", "n/a", "refused: " + why, "≤ 1.5", "n/a"});
            continue;
        }
        Timing shortDemux, longDemux;
        for (int i = 0; i < repeats; ++i) {
            timeDemuxerOpen(shortFile, shortDemux);
            timeDemuxerOpen(longFile, longDemux);
        }
        const double demuxRatio = bench::median(longDemux.ms) / bench::median(shortDemux.ms);
        const double s = bench::median(shortOpen.ms), l = bench::median(longOpen.ms);
        std::cout << format.name << ": 10 s " << bench::summary(shortOpen.ms, 3) << " ms (duration "
                  << shortOpen.duration << " s); 60 min " << bench::summary(longOpen.ms, 3)
                  << " ms (duration " << longOpen.duration << " s); avformat_open_input alone: 10 s "
                  << bench::summary(shortDemux.ms, 3) << " ms, 60 min " << bench::summary(longDemux.ms, 3)
                  << " ms" << shortDemux.error << '\n';
        rows.push_back({"Open " + format.name + ", 60 min / 10 s", bench::fixed(l / s, 2),
                        "10 s " + bench::fixed(s, 2) + " ms, 60 min " + bench::fixed(l, 2) +
                            " ms; demuxer alone " + bench::fixed(demuxRatio, 2),
                        "≤ 1.5", bench::met(l / s <= 1.5)});
    }
    bench::publish(rows);
    return 0;
}
