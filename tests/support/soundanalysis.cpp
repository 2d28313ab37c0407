#include "soundanalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace soundtest {

std::vector<int32_t> noise(int64_t samples, int bits, uint32_t seed) {
    std::vector<int32_t> out(static_cast<size_t>(samples));
    const int32_t scale = 1 << (bits - 3);
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = int32_t(seed >> 8) % scale;
    }
    return out;
}

double toFloat(int32_t sample, int bits) {
    return double(sample) / double(1 << (bits - 1));
}

SineFit fitSine(const std::vector<double>& x, double hz, int rate) {
    double m[3][4] = {};
    const double w = 2 * kPi * hz / rate;
    for (size_t i = 0; i < x.size(); ++i) {
        const double b[3] = {std::sin(w * double(i)), std::cos(w * double(i)), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
            m[r][3] += b[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p) // Gauss-Jordan; the matrix is well conditioned
        for (int r = 0; r < 3; ++r)
            if (r != p) {
                const double f = m[r][p] / m[p][p];
                for (int c = p; c < 4; ++c)
                    m[r][c] -= f * m[p][c];
            }
    const double s = m[0][3] / m[0][0], c = m[1][3] / m[1][1], d = m[2][3] / m[2][2];
    SineFit fit;
    fit.amplitude = std::hypot(s, c);
    fit.residual.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        fit.residual[i] = x[i] - (s * std::sin(w * double(i)) + c * std::cos(w * double(i)) + d);
    return fit;
}

double rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / double(x.size()));
}

std::pair<double, double> loudestComponent(const std::vector<double>& x, int rate) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    double sumW = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * kPi * double(i) / double(n);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
        sumW += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) { // radix-2 FFT
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double best = 0;
    size_t at = 0;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > best) {
            best = std::abs(a[k]);
            at = k;
        }
    return {20 * std::log10(std::max(2 * best / sumW, 1e-30)), double(at) * rate / double(n)};
}

std::vector<double> channel(const std::vector<float>& rec, int c, size_t from, size_t frames) {
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = rec[(from + i) * 2 + size_t(c)];
    return out;
}

int64_t firstSound(const std::vector<float>& rec, int c, int64_t from) {
    for (int64_t i = from; i < int64_t(rec.size() / 2); ++i)
        if (rec[size_t(i) * 2 + size_t(c)] != 0.0f)
            return i;
    return -1;
}

bool dropped(const std::vector<float>& rec, int c, int64_t i, const Control& control) {
    if (control.samples.empty() || i < 0)
        return false;
    const int64_t first = i / kCycle * kCycle;
    if (first + kCycle > int64_t(rec.size() / 2))
        return false;
    for (int64_t j = first; j < first + kCycle; ++j)
        if (rec[size_t(j) * 2 + size_t(c)] != 0.0f)
            return false;
    return control.silentOver(first, first + kCycle);
}

int64_t endOfSound(const std::vector<float>& rec, int c, int64_t from, const Control& control) {
    const int64_t frames = int64_t(rec.size() / 2);
    int64_t quiet = 0;
    for (int64_t i = from; i < frames; ++i) {
        quiet = rec[size_t(i) * 2 + size_t(c)] == 0.0f ? quiet + 1 : 0;
        if (quiet < 64)
            continue;
        const int64_t start = i - 63;
        int64_t next = i;
        while (next < frames && rec[size_t(next) * 2 + size_t(c)] == 0.0f)
            ++next;
        const bool drop = next - start <= 16 * kCycle && next < frames && control.silentOver(start, next);
        if (!drop)
            return start;
        i = next;
        quiet = 0;
    }
    return frames;
}

int64_t locate(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
               int refChannel, int64_t from, int64_t length, int64_t near, int64_t reach, float tolerance) {
    const int64_t frames = int64_t(rec.size() / 2);
    for (int64_t o = std::max<int64_t>(near - reach, 0); o <= near + reach; ++o) {
        if (o + from + length > frames)
            break;
        bool same = true;
        for (int64_t j = from; j < from + length && same; ++j)
            same = std::abs(rec[size_t(o + j) * 2 + size_t(c)] - ref[size_t(j * refChannels + refChannel)]) <=
                   tolerance;
        if (same)
            return o;
    }
    return -1;
}

QString whereItWent(const std::vector<float>& rec, int c, const std::vector<float>& ref, int refChannels,
                    int refChannel, int64_t from, int64_t length, int64_t onset, int64_t end, int rate,
                    float tolerance) {
    const int64_t reach = rate / 10;
    const int64_t o = locate(rec, c, ref, refChannels, refChannel, from, length, onset, reach, tolerance);
    QString out =
        o < 0 ? QStringLiteral("frames %1-%2 of the sound are nowhere within %3 frames of the onset")
                    .arg(from)
                    .arg(from + length)
                    .arg(reach)
              : QStringLiteral("frames %1-%2 of the sound lie as if it began %3 frames after the onset")
                    .arg(from)
                    .arg(from + length)
                    .arg(o - onset);
    QStringList quiet;
    const int64_t frames = std::min<int64_t>(end, int64_t(rec.size() / 2));
    for (int64_t i = onset; i < frames && quiet.size() < 8;) {
        int64_t j = i;
        while (j < frames && rec[size_t(j) * 2 + size_t(c)] == 0.0f)
            ++j;
        if (j - i >= 32)
            quiet << QStringLiteral("%1+%2").arg(i - onset).arg(j - i);
        i = j + 1;
    }
    return out + QStringLiteral("; silences of 32 frames or more after the onset (start+length): ") +
           (quiet.isEmpty() ? QStringLiteral("none") : quiet.join(QLatin1Char(' ')));
}

Starts judgeStarts(const std::vector<float>& heard, const std::vector<float> expected[2], int rate,
                   const Control& control, float tolerance) {
    const int64_t fade = rate / 200, late = fade + rate / 50, window = 128;
    Starts s;
    for (int c = 0; c < 2; ++c) {
        if (expected[c].empty())
            continue;
        int64_t from = 0;
        for (int64_t onset; (onset = firstSound(heard, c, from)) >= 0;) {
            ++s.plays;
            from = endOfSound(heard, c, onset, control);
            const int64_t check = std::min(late, from - onset - fade); // frames before a fade out
            const auto want = [&](int64_t j) {
                return j < fade ? expected[c][size_t(j)] * (float(j) / float(fade)) : expected[c][size_t(j)];
            };
            // Mostly the play's first sounding frame is the onset, and the
            // rest follows, apart from silences the server made inside it.
            int64_t first = 1;
            while (first < check && want(first) == 0.0f)
                ++first;
            int64_t lost = -1;
            if (const Walk w = walk(heard, c, want, first, check, onset - first, control, tolerance);
                w.differ == 0) {
                lost = 0;
                s.serverDrops += int(w.silent);
            }
            // Else cycles the server dropped may lie at the front: the play
            // is then found by a stretch further in (or, where cycles cover
            // that, one earlier in the play, or later), and frames before the
            // onset may only be missing in whole cycles the server dropped.
            const int64_t reach = rate / 20;
            int64_t at = -1;
            const int64_t length = std::min(window, check - fade);
            for (int64_t w = check - length; lost != 0 && at < 0 && length >= 32 && w >= fade; w -= kCycle)
                at = locate(heard, c, expected[c], 1, 0, w, length, onset - reach, reach, tolerance);
            for (int64_t w = check; lost != 0 && at < 0 && length >= 32 && onset + w + length + fade <= from;
                 w += kCycle)
                at = locate(heard, c, expected[c], 1, 0, w, length, onset - reach, reach, tolerance);
            if (at >= 0) {
                lost = 0;
                int64_t j = 1;
                int drops = 0;
                for (; j < check && at + j < onset; ++j) {
                    if (std::abs(heard[size_t(at + j) * 2 + size_t(c)] - want(j)) <= tolerance)
                        continue;
                    if (dropped(heard, c, at + j, control))
                        ++drops;
                    else
                        lost = j;
                }
                const Walk rest = walk(heard, c, want, j, check, at, control, tolerance);
                if (rest.differ > 0)
                    lost = rest.lastDiffer;
                if (lost == 0)
                    s.serverDrops += drops + int(rest.silent);
            }
            if (lost == 0) {
                ++s.whole;
                continue;
            }
            if (serverSilenceIn(heard, c, onset - reach, from, control))
                ++s.cutBesideSilence;
            s.cut << QStringLiteral("%1 at %2 s: %3")
                         .arg(c ? "B" : "A")
                         .arg(double(onset) / rate, 0, 'f', 3)
                         .arg(lost < 0 ? QStringLiteral("not found in %1 frames (%2)")
                                             .arg(from - onset)
                                             .arg(whereItWent(heard, c, expected[c], 1, 0, fade, 128, onset,
                                                              from, rate, tolerance))
                                       : QStringLiteral("differs up to frame %1").arg(lost));
        }
    }
    return s;
}

} // namespace soundtest
