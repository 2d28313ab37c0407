#include "mediafixture.h"

#include "media/decoder.h"
#include "media/engine.h"
#include "media/movie.h"
#include "media/movieimpl.h"
#include "media/playout.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mediatest {

namespace {

// The phase is the integral of the frequency f0 + slope * t, hence the halved slope. With 400 and
// 400 the pitch is 400 Hz at the start and 800 Hz after one second.
double chirp(double f0, double slope, double t) {
    return 0.5 * std::sin(2 * M_PI * (f0 * t + slope / 2 * t * t));
}

// The bar separates channels in ffmpeg's aevalsrc. The factors of t*t are half the slopes given to
// chirp: 200 for 400, -150 for -300.
QString toneExpression(Tone tone) {
    switch (tone) {
    case Tone::Chirp:
        return QStringLiteral("0.5*sin(2*PI*(400*t+200*t*t))|0.5*sin(2*PI*(1800*t-150*t*t))");
    case Tone::MonoChirp:
        return QStringLiteral("0.5*sin(2*PI*(400*t+200*t*t))");
    case Tone::Sine:
        return QStringLiteral("0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)");
    }
    return {};
}

} // namespace

// Only Chirp looks at the channel; a mono sound decoded to stereo is thus expected to be the same
// on both sides.
double toneSample(Tone tone, int channel, double t) {
    switch (tone) {
    case Tone::Chirp:
        return channel == 0 ? chirp(400, 400, t) : chirp(1800, -300, t);
    case Tone::MonoChirp:
        return chirp(400, 400, t);
    case Tone::Sine:
        return 0.5 * std::sin(2 * M_PI * 1000 * t);
    }
    return 0;
}

QString runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    // Also true when ffmpeg cannot be started. The message has a fixed beginning, so a failure
    // never returns the empty string that means success, even if ffmpeg printed nothing.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ffmpeg %1 failed: %2")
            .arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

QString makeSound(const QTemporaryDir& dir, const QString& name, const QStringList& encodeArgs, int rate,
                  double seconds, Tone tone, QString* error) {
    const QString src =
        QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(toneExpression(tone)).arg(rate).arg(seconds);
    const QString path = dir.filePath(name);
    // ffmpeg applies options to the file named after them, so encodeArgs must stand between the
    // input and the path.
    const QString err = runFfmpeg(QStringList{"-f", "lavfi", "-i", src} + encodeArgs + QStringList{path});
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return {};
    }
    return path;
}

namespace {

// A plain WAV around data: format 1 (PCM) or 3 (IEEE float).
QByteArray wavFile(int format, int rate, int channels, int bits, const QByteArray& data) {
    const auto le = [](QByteArray& out, quint32 v, int n) {
        for (int b = 0; b < n; ++b)
            out.append(char((v >> (8 * b)) & 0xff));
    };
    const int bytes = bits / 8;
    QByteArray wav("RIFF");
    le(wav, quint32(36 + data.size()), 4);
    wav.append("WAVEfmt ");
    le(wav, 16, 4);
    le(wav, quint32(format), 2);
    le(wav, quint32(channels), 2);
    le(wav, quint32(rate), 4);
    le(wav, quint32(rate * channels * bytes), 4);
    le(wav, quint32(channels * bytes), 2);
    le(wav, quint32(bits), 2);
    wav.append("data");
    le(wav, quint32(data.size()), 4);
    wav.append(data);
    return wav;
}

} // namespace

bool writeWav(const QString& path, int rate, int channels, int bits, const std::vector<int32_t>& samples) {
    if ((bits != 16 && bits != 24) || channels < 1 || rate <= 0)
        return false;
    const int bytes = bits / 8;
    QByteArray data;
    data.reserve(int(samples.size()) * bytes);
    for (const int32_t s : samples)
        for (int b = 0; b < bytes; ++b)
            data.append(char((uint32_t(s) >> (8 * b)) & 0xff));
    return writeFile(path, wavFile(1, rate, channels, bits, data));
}

bool writeFloatWav(const QString& path, int rate, int channels, int bits,
                   const std::vector<double>& samples) {
    if ((bits != 32 && bits != 64) || channels < 1 || rate <= 0)
        return false;
    QByteArray data;
    for (const double s : samples) {
        if (bits == 32) {
            const float f = float(s);
            data.append(reinterpret_cast<const char*>(&f), sizeof f);
        } else {
            data.append(reinterpret_cast<const char*>(&s), sizeof s);
        }
    }
    return writeFile(path, wavFile(3, rate, channels, bits, data));
}

std::vector<double> wildSound(Wild wild, int rate, double seconds) {
    const auto frames = size_t(seconds * rate);
    std::vector<double> out(frames * 2, 0.0);
    const double scale = wild == Wild::Enormous ? 2e30 : 1.0;
    for (size_t i = 0; i < frames; ++i)
        out[2 * i] = scale * 0.5 * std::sin(2 * M_PI * 1000 * double(i) / rate);
    const size_t middle = 2 * (frames / 2);
    if (wild == Wild::NotANumber)
        out[middle] = std::numeric_limits<double>::quiet_NaN();
    else if (wild == Wild::Huge)
        out[middle] = 3e38;
    else if (wild == Wild::Infinite)
        out[middle] = -std::numeric_limits<double>::infinity();
    return out;
}

std::vector<double> tamed(std::vector<double> samples) {
    for (double& s : samples)
        s = std::isfinite(s) ? std::clamp(s, -1.0, 1.0) : 0.0;
    return samples;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool patchFile(const QString& path, qint64 offset, quint32 value, int size, bool bigEndian) {
    // ReadWrite keeps the rest of the file, where WriteOnly alone would empty it.
    QFile f(path);
    if (size < 1 || size > 4 || !f.open(QIODevice::ReadWrite) || !f.seek(offset))
        return false;
    char b[4];
    // The value 0x1234 in 2 bytes is stored as 34 12, or as 12 34 when bigEndian.
    for (int i = 0; i < size; ++i)
        b[bigEndian ? size - 1 - i : i] = char((value >> (8 * i)) & 0xff);
    return f.write(b, size) == size;
}

// Empty if no decoder opens. An error midway only ends the loop, so the caller gets the sound up
// to there and should check its length.
std::vector<float> decodeAll(const media::FileMovie& movie) {
    std::vector<float> out;
    auto d = media::Decoder::open(movie.impl(), 0, media::Decoder::kRate, nullptr);
    if (!d)
        return out;
    float block[4096 * 2];
    int n = 0;
    // read counts frames, and each frame is two floats.
    while ((n = d->read(block, 4096)) > 0)
        out.insert(out.end(), block, block + 2 * n);
    return out;
}

// With 9600 frames or fewer nothing lies between the margins, and the result is offset 0 with an
// rms of 1e9, which fails any sensible limit.
Fit compare(const std::vector<float>& got, Tone tone, int searchFrames) {
    const int64_t frames = int64_t(got.size() / 2);
    const int64_t from = 4800, to = frames - 4800;
    auto errorAt = [&](int offset, int stride, double* peak) {
        double sum = 0;
        int64_t n = 0;
        for (int64_t i = from; i < to; i += stride) {
            // At offset 1200, decoded frame 4800 is held against the reference at frame 3600, or
            // 0.075 s.
            const double t = double(i - offset) / 48000.0;
            for (int c = 0; c < 2; ++c) {
                const double e = got[size_t(2 * i + c)] - toneSample(tone, c, t);
                sum += e * e;
                ++n;
                if (peak)
                    *peak = std::max(*peak, std::abs(e));
            }
        }
        return n ? std::sqrt(sum / double(n)) : 1e9;
    };
    Fit best;
    double bestErr = 1e9;
    // Every 13th frame is enough to rank the offsets cheaply. Sine repeats every 48 frames, so its
    // offset is not unique; only its rms and peak tell something.
    for (int off = -searchFrames; off <= searchFrames; ++off) {
        const double e = errorAt(off, 13, nullptr);
        if (e < bestErr) {
            bestErr = e;
            best.offset = off;
        }
    }
    // The chosen offset is measured again over every frame, and only now is the peak collected.
    best.rms = errorAt(best.offset, 1, &best.peak);
    return best;
}

SpiedPlayer::SpiedPlayer(std::shared_ptr<media::Playout> output)
    : engine_(media::makeEngine(std::move(output))), player_(engine_->makePlayer(&relay_)) {}

SpiedPlayer::~SpiedPlayer() = default;

} // namespace mediatest
