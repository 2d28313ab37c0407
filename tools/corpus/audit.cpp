// Corpus audit: makes truncated, bit-flipped and crafted files of every
// format the program plays, runs each through the engine (open, then decode
// to the end) in a child process under a timeout, and counts crashes, hangs
// and wrong lengths against what the ffmpeg tool decodes of the same file.
//
//   sonivara-corpus [--dir DIR] [--truncated N] [--flipped N] [--seed S]
//                   [--timeout SECONDS] [--tolerance SECONDS] [--list N]
//   sonivara-corpus --check FILE      (what each child runs)
//
// Besides the damaged files it makes raw streams put together from pieces
// at other rates. A file's length is judged twice: as shown once it is
// opened, and as shown after a play to its end, which corrects it.
//
// Without --dir the files go into a temporary folder that is removed at the
// end. The same seed makes the same files.

#include "media/decoder.h"
#include "media/movie.h"
#include "media/movieimpl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace {

// What the child reports on its one line of output.
int check(const QString& path) {
    QString err;
    auto movie = media::FileMovie::open(path, &err);
    if (!movie) {
        std::printf("refused %s\n", qPrintable(err.simplified()));
        return 0;
    }
    // The length shown before any play; a play to the end may correct it.
    const double opened = movie->duration();
    auto d = media::Decoder::open(movie->impl(), 0, media::Decoder::kRate, &err);
    int64_t frames = 0;
    if (d) {
        std::vector<float> block(4096 * 2);
        int n = 0;
        while ((n = d->read(block.data(), 4096)) > 0)
            frames += n;
    }
    std::printf("ok %.6f %.6f %.6f\n", opened, double(frames) / media::Decoder::kRate, movie->duration());
    return 0;
}

// One undamaged source file. The extension in name picks the container ffmpeg writes, encode holds
// the output options (preceded by a video input for the two .mov files), and rate is the sample
// rate the tone is generated at.
struct Base {
    QString name;
    QStringList encode;
    int rate;
};

// A chirp on the left, another on the right: a length error cannot hide in
// a repeating tone.
const char* kTone = "0.5*sin(2*PI*(400*t+200*t*t))|0.5*sin(2*PI*(1800*t-150*t*t))";

// Returns an empty string on success, otherwise "timeout" or "failed". Standard output is
// collected in got and handed over through out.
QString runFfmpeg(const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 120000) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-y"} + args);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Waiting in slices of 200 ms lets the loop look at the clock between them; a run can
    // therefore overstep its limit by about one slice. On a timeout the process is killed and
    // reaped, and out stays untouched.
    while (!p.waitForFinished(200)) {
        got += p.readAllStandardOutput();
        if (t.elapsed() > timeoutMs) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("timeout");
        }
    }
    got += p.readAllStandardOutput();
    // Handed over before the exit status is judged: a damaged file can make ffmpeg fail after it
    // has decoded a good part, and reference() wants that part.
    if (out)
        *out = got;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed");
    return {};
}

std::vector<Base> bases() {
    // Six seconds of small blue frames, the same length as the tone makeBase() adds, so that
    // picture and sound end together.
    const QStringList video{"-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=6"};
    return {
        {"wav.wav", {"-c:a", "pcm_s16le"}, 44100},
        {"aiff.aiff", {"-c:a", "pcm_s16be"}, 48000},
        {"mp3cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100},
        {"mp3vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4"}, 44100},
        {"mp2.mp2", {"-c:a", "mp2", "-b:a", "256k"}, 48000},
        {"adts.aac", {"-c:a", "aac", "-b:a", "192k", "-f", "adts"}, 44100},
        {"m4a.m4a", {"-c:a", "aac", "-b:a", "192k"}, 44100},
        {"movpcm.mov", video + QStringList{"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, 48000},
        {"movaac.mov", video + QStringList{"-c:v", "mjpeg", "-c:a", "aac"}, 48000},
    };
}

bool makeBase(const QString& dir, const Base& b) {
    const QString src = QStringLiteral("aevalsrc=%1:s=%2:d=6").arg(QLatin1String(kTone)).arg(b.rate);
    // The video input, where there is one, comes first in encode; the sound
    // is the last input.
    QStringList args;
    // For movpcm.mov the video input takes items 0 to 3, so "-c:v" is found at 4 and the sound
    // input is inserted there, ahead of the codec options. Without a video the index is -1 and the
    // sound input simply goes first.
    const qsizetype split = b.encode.indexOf("-c:v");
    if (split > 0)
        args = b.encode.mid(0, split) + QStringList{"-f", "lavfi", "-i", src} + b.encode.mid(split);
    else
        args = QStringList{"-f", "lavfi", "-i", src} + b.encode;
    return runFfmpeg(args + QStringList{QDir(dir).filePath(b.name)}).isEmpty();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Raw streams put together from pieces at other rates and channel counts,
// as cat makes them: 44.1 kHz stereo, 22.05 kHz mono, 48 kHz stereo, 2 s each.
std::vector<QString> makeRateChanging(const QString& dir) {
    const std::vector<std::pair<QString, QStringList>> formats = {
        {"rates.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"rates-vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4"}},
        {"rates.aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}},
        {"rates.mp2", {"-c:a", "mp2", "-b:a", "128k", "-f", "mp2"}},
    };
    const std::pair<int, int> pieces[] = {{44100, 2}, {22050, 1}, {48000, 2}};
    std::vector<QString> out;
    for (const auto& [name, encode] : formats) {
        QByteArray whole;
        for (const auto& [rate, channels] : pieces) {
            const QString piece = QDir(dir).filePath(QStringLiteral("piece%1-%2").arg(rate).arg(name));
            const QString src = QStringLiteral("aevalsrc=%1:s=%2:d=2").arg(QLatin1String(kTone)).arg(rate);
            if (!runFfmpeg(QStringList{"-f", "lavfi", "-i", src, "-ac", QString::number(channels)} + encode +
                           QStringList{piece})
                     .isEmpty())
                return {};
            whole += readAll(piece);
            QFile::remove(piece);
        }
        const QString path = QDir(dir).filePath(name);
        if (writeAll(path, whole))
            out.push_back(path);
    }
    return out;
}

// A handmade file and the verdict expected of the engine; main() turns refused into Item::crafted.
struct Crafted {
    QString name;
    bool refused; // what must happen: refused, or played for its true length
};

// Files made by hand to send the reader elsewhere or to lie about themselves.
std::vector<Crafted> makeCrafted(const QString& dir, const QString& good) {
    QDir d(dir);
    // Opening a FIFO that nobody writes to blocks, so a reader that follows the script below into
    // it would show up as a hang.
    const QString fifo = d.filePath("fifo");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // /dev/zero never ends, so following these links would mean reading without limit. In a folder
    // kept with --dir, links and copies from an earlier run stay as they are, since QFile::link
    // and QFile::copy do not replace an existing file.
    QFile::link("/dev/zero", d.filePath("zero.wav"));
    QFile::link("/dev/zero", d.filePath("zero.ts"));
    QFile::copy(good, d.filePath("part.wav"));
    // A minimal HLS playlist with a single segment, closed by the end marker so that it reads as a
    // finished recording and not as a live stream.
    auto playlist = [](const QByteArray& segment) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" + segment +
               "\n#EXT-X-ENDLIST\n";
    };
    std::vector<Crafted> out;
    // A file that could not be written is left out of the list and so is not counted.
    auto add = [&](const QString& name, const QByteArray& data, bool refused) {
        if (writeAll(d.filePath(name), data))
            out.push_back({name, refused});
    };
    // The names promise sound, but the contents are scripts, playlists or a session description
    // that point to something else. They must be refused even where the target is a good sound:
    // concat-three.wav names the six-second part.wav three times and must not play for 18 seconds.
    add("concat-fifo.wav", "ffconcat version 1.0\nfile fifo\n", true);
    add("concat-zero.mp3", "ffconcat version 1.0\nfile zero.wav\n", true);
    add("concat-three.wav", "ffconcat version 1.0\nfile part.wav\nfile part.wav\nfile part.wav\n", true);
    add("remote.m3u8", playlist("http://192.0.2.1/segment.ts"), true);
    add("zeros.m3u8", playlist("zero.ts"), true);
    add("local.m3u8", playlist("part.wav"), true);
    add("stream.mp3",
        "v=0\no=- 0 0 IN IP4 192.0.2.1\ns=x\nc=IN IP4 192.0.2.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n", true);
    add("empty.wav", QByteArray(), true);
    add("text.mp3", QByteArray("Not a sound, only words.\n").repeated(100), true);
    // These two exist already as a link and a FIFO, so they are listed without add(): writing
    // would go through to the device or block on the FIFO. zero.ts and part.wav are not listed, as
    // they serve only as targets.
    out.push_back({"zero.wav", true});
    out.push_back({"fifo", true});

    // A WAV whose sizes say "until the end" (as a recorder that was cut off
    // leaves them), and one whose data size claims far more than it holds.
    QByteArray wav = readAll(good);
    // In a WAV the RIFF size is in bytes 4 to 7 and the data size in the four bytes after the
    // "data" mark, both little-endian. If the mark is not found, neither variant is made.
    const qsizetype data = wav.indexOf("data");
    if (data > 0) {
        QByteArray open = wav;
        for (int i = 0; i < 4; ++i) {
            open[4 + i] = char(0xff);
            open[data + 4 + i] = char(0xff);
        }
        add("wav-open-sizes.wav", open, false);
        QByteArray claim = wav;
        // This is the highest byte of the data size. Six seconds at 44100 Hz in 16-bit stereo are
        // 1058400 bytes, 0x00102660; the size becomes 0x40102660, over 1 GiB, while the file keeps
        // its length.
        claim[data + 7] = char(0x40);
        add("wav-claims-more.wav", claim, false);
    }
    return out;
}

struct Outcome {
    enum Kind { Ok, Refused, Crash, Hang, Broken } kind = Broken;
    double duration = 0, decoded = 0, after = 0; // shown when opened, decoded, shown after the play
    QString text;
};

Outcome runChild(const QString& self, const QString& file, int timeoutMs) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(self, {"--check", file});
    Outcome o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        o.kind = Outcome::Hang;
        return o;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        o.kind = Outcome::Crash;
        o.text = QStringLiteral("exit %1").arg(p.exitCode());
        return o;
    }
    const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    o.text = line;
    if (line.startsWith("refused")) {
        o.kind = Outcome::Refused;
    } else if (line.startsWith("ok ")) {
        const QStringList f = line.split(' ');
        o.kind = Outcome::Ok;
        o.duration = f.value(1).toDouble();
        o.decoded = f.value(2).toDouble();
        o.after = f.value(3).toDouble();
    }
    return o;
}

// Seconds of sound the ffmpeg tool decodes from the file's first sound
// stream, at 48 kHz stereo; -1 when it decodes nothing.
double reference(const QString& file) {
    QByteArray pcm;
    const QString err = runFfmpeg(
        {"-v", "quiet", "-i", file, "-map", "0:a:0", "-ac", "2", "-ar", "48000", "-f", "f32le", "-"}, &pcm,
        60000);
    // Whether ffmpeg reported an error matters only when there is no sound at all. After a timeout
    // pcm is empty too, and the result is -2; main() treats both negative values as having no
    // reference.
    if (pcm.isEmpty())
        return err == "timeout" ? -2 : -1;
    // A frame is two channels of four bytes, 8 bytes in all: 2304000 bytes / 8 / 48000 = 6
    // seconds.
    return double(pcm.size()) / 8 / 48000;
}

struct Tally {
    int files = 0, ok = 0, refused = 0, refusedPlayable = 0, crashes = 0, hangs = 0, wrongLength = 0,
        wrongDuration = 0, wrongAfter = 0, crafted = 0, craftedWrong = 0;
    double worstLength = 0, worstDuration = 0, worstAfter = 0; // seconds

    void add(const Tally& t) {
        files += t.files;
        ok += t.ok;
        refused += t.refused;
        refusedPlayable += t.refusedPlayable;
        crashes += t.crashes;
        hangs += t.hangs;
        wrongLength += t.wrongLength;
        wrongDuration += t.wrongDuration;
        wrongAfter += t.wrongAfter;
        crafted += t.crafted;
        craftedWrong += t.craftedWrong;
        worstLength = std::max(worstLength, t.worstLength);
        worstDuration = std::max(worstDuration, t.worstDuration);
        worstAfter = std::max(worstAfter, t.worstAfter);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(
        "Runs damaged and crafted files through the engine and counts what goes wrong.");
    cli.addHelpOption();
    const QCommandLineOption checkOpt("check", "Open and decode one file; print the outcome.", "file");
    const QCommandLineOption dirOpt("dir", "Where to make the files (kept).", "dir");
    const QCommandLineOption truncOpt("truncated", "Truncated files to make.", "n", "300");
    const QCommandLineOption flipOpt("flipped", "Bit-flipped files to make.", "n", "1000");
    const QCommandLineOption seedOpt("seed", "Seed of the damage.", "n", "1");
    const QCommandLineOption timeoutOpt("timeout", "Seconds a file may take before it counts as a hang.", "s",
                                        "30");
    const QCommandLineOption tolOpt("tolerance", "Seconds a length may be off before it counts as wrong.",
                                    "s", "0.05");
    const QCommandLineOption listOpt("list", "How many of the worst files to name.", "n", "25");
    cli.addOptions({checkOpt, dirOpt, truncOpt, flipOpt, seedOpt, timeoutOpt, tolOpt, listOpt});
    cli.process(app);
    if (cli.isSet(checkOpt))
        return check(cli.value(checkOpt));

    QTemporaryDir temp;
    const QString dir = cli.isSet(dirOpt) ? cli.value(dirOpt) : temp.path();
    QDir root(dir);
    for (const char* sub : {"base", "truncated", "flipped", "crafted", "rate-changing"})
        root.mkpath(sub);
    const int truncated = cli.value(truncOpt).toInt(), flipped = cli.value(flipOpt).toInt();
    const int timeoutMs = int(cli.value(timeoutOpt).toDouble() * 1000);
    const double tol = cli.value(tolOpt).toDouble();
    std::mt19937_64 rng(cli.value(seedOpt).toULongLong());

    QElapsedTimer clock;
    clock.start();
    const auto all = bases();
    std::vector<QByteArray> contents;
    for (const Base& b : all) {
        if (!makeBase(root.filePath("base"), b)) {
            std::fprintf(stderr, "cannot make %s with the ffmpeg tool\n", qPrintable(b.name));
            return 2;
        }
        contents.push_back(readAll(root.filePath("base/" + b.name)));
    }

    struct Item {
        QString path, group, format;
        int crafted = -1; // 0: must play, 1: must be refused
    };
    std::vector<Item> items;
    for (size_t i = 0; i < all.size(); ++i)
        items.push_back({root.filePath("base/" + all[i].name), "whole", all[i].name});
    for (int i = 0; i < truncated; ++i) {
        const size_t b = size_t(i) % all.size();
        const QByteArray& c = contents[b];
        const qsizetype cut = qsizetype(std::uniform_int_distribution<int64_t>(1, c.size() - 1)(rng));
        const QString path =
            root.filePath(QStringLiteral("truncated/%1-%2").arg(i, 4, 10, QChar('0')).arg(all[b].name));
        writeAll(path, c.left(cut));
        items.push_back({path, "truncated", all[b].name});
    }
    for (int i = 0; i < flipped; ++i) {
        const size_t b = size_t(i) % all.size();
        QByteArray c = contents[b];
        // A third of them in the first 4 KiB and a third in the last, where
        // the headers and indexes are (an MP4's index is at its end); the
        // rest anywhere.
        const int64_t headers = std::min<int64_t>(c.size(), 4096);
        const int where = (i / int(all.size())) % 3;
        const int64_t from = where == 1 ? c.size() - headers : 0;
        const int64_t span = where == 2 ? c.size() : headers;
        const int flips = std::uniform_int_distribution<int>(1, 8)(rng);
        for (int k = 0; k < flips; ++k) {
            const int64_t bit = from * 8 + std::uniform_int_distribution<int64_t>(0, span * 8 - 1)(rng);
            c[qsizetype(bit / 8)] = char(c[qsizetype(bit / 8)] ^ (1 << (bit % 8)));
        }
        const QString path =
            root.filePath(QStringLiteral("flipped/%1-%2").arg(i, 4, 10, QChar('0')).arg(all[b].name));
        writeAll(path, c);
        items.push_back({path, "flipped", all[b].name});
    }
    for (const QString& path : makeRateChanging(root.filePath("rate-changing")))
        items.push_back({path, "rate-changing", QFileInfo(path).fileName()});
    for (const Crafted& c : makeCrafted(root.filePath("crafted"), root.filePath("base/wav.wav")))
        items.push_back({root.filePath("crafted/" + c.name), "crafted", c.name, c.refused ? 1 : 0});
    std::printf("%zu files made in %.1f s; running them (timeout %d s each)\n", items.size(),
                double(clock.elapsed()) / 1000, timeoutMs / 1000);
    std::fflush(stdout);

    const QString self = QCoreApplication::applicationFilePath();
    std::map<QString, Tally> byGroup;
    std::map<QString, Tally> byFormat;
    struct Bad {
        double off;
        QString line;
    };
    std::vector<Bad> bad;
    for (size_t n = 0; n < items.size(); ++n) {
        const Item& it = items[n];
        const Outcome o = runChild(self, it.path, timeoutMs);
        // What must be refused is not handed to the ffmpeg tool: a concat
        // script naming a FIFO would hold it for good.
        const double ref = it.crafted == 1 ? -1 : reference(it.path);
        for (Tally* t : {&byGroup[it.group], &byFormat[it.group == "crafted" ? "crafted" : it.format]}) {
            ++t->files;
            switch (o.kind) {
            case Outcome::Crash:
            case Outcome::Broken:
                ++t->crashes;
                break;
            case Outcome::Hang:
                ++t->hangs;
                break;
            case Outcome::Refused:
                ++t->refused;
                if (ref > 0.1)
                    ++t->refusedPlayable;
                break;
            case Outcome::Ok:
                ++t->ok;
                t->worstDuration = std::max(t->worstDuration, std::abs(o.decoded - o.duration));
                if (std::abs(o.decoded - o.duration) > tol)
                    ++t->wrongDuration;
                t->worstAfter = std::max(t->worstAfter, std::abs(o.decoded - o.after));
                if (std::abs(o.decoded - o.after) > tol)
                    ++t->wrongAfter;
                if (ref >= 0) {
                    t->worstLength = std::max(t->worstLength, std::abs(o.decoded - ref));
                    if (std::abs(o.decoded - ref) > tol)
                        ++t->wrongLength;
                }
                break;
            }
            if (it.crafted >= 0) {
                ++t->crafted;
                if ((it.crafted == 1) != (o.kind == Outcome::Refused))
                    ++t->craftedWrong;
            }
        }
        const QString where = QDir(dir).relativeFilePath(it.path);
        double off = 0;
        if (o.kind == Outcome::Crash || o.kind == Outcome::Hang || o.kind == Outcome::Broken)
            off = 1e9;
        else if (o.kind == Outcome::Ok)
            off = std::max({std::abs(o.decoded - o.duration), std::abs(o.decoded - o.after),
                            ref >= 0 ? std::abs(o.decoded - ref) : 0.0});
        else if (ref > 0.1)
            off = ref;
        if (it.crafted >= 0 && (it.crafted == 1) != (o.kind == Outcome::Refused))
            off = 1e8;
        if (off > tol)
            bad.push_back({off, QStringLiteral("%1: %2 (ffmpeg %3)").arg(where, o.text).arg(ref, 0, 'f', 6)});
        if ((n + 1) % 100 == 0) {
            std::printf("  %zu/%zu\n", n + 1, items.size());
            std::fflush(stdout);
        }
    }

    auto row = [](const QString& name, const Tally& t) {
        std::printf("%-13s %6d %6d %8d %9d %8d %6d %8d %8.3f %10d %8.3f %7d %8.3f %9d\n", qPrintable(name),
                    t.files, t.ok, t.refused, t.refusedPlayable, t.crashes, t.hangs, t.wrongLength,
                    t.worstLength, t.wrongDuration, t.worstDuration, t.wrongAfter, t.worstAfter,
                    t.craftedWrong);
    };
    std::printf("\n%-13s %6s %6s %8s %9s %8s %6s %8s %8s %10s %8s %7s %8s %9s\n", "group", "files", "played",
                "refused", "refused*", "crashes", "hangs", "length≠", "worst", "duration≠", "worst", "after≠",
                "worst", "crafted≠");
    Tally total;
    for (const auto& [name, t] : byGroup) {
        row(name, t);
        total.add(t);
    }
    row("all", total);
    std::printf("\n");
    for (const auto& [name, t] : byFormat)
        row(name, t);
    std::printf(
        "\nrefused*: refused although the ffmpeg tool decodes over 0.1 s of it; length≠: what we decode "
        "differs from what the ffmpeg tool decodes by more than %.3f s; duration≠: the length we show "
        "once the file is opened differs from what we decode by more than that; after≠: the same for the "
        "length we show after a play to the end; worst: the largest such difference in seconds; "
        "crafted≠: a crafted file not refused, or "
        "refused when it must play\n",
        tol);
    std::sort(bad.begin(), bad.end(), [](const Bad& a, const Bad& b) { return a.off > b.off; });
    const int list = cli.value(listOpt).toInt();
    for (int i = 0; i < int(bad.size()) && i < list; ++i)
        std::printf("  %s\n", qPrintable(bad[size_t(i)].line));
    std::printf("(%zu files off; %.0f s in all)\n", bad.size(), double(clock.elapsed()) / 1000);
    return total.crashes || total.hangs ? 1 : 0;
}
