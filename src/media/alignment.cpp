#include "media/alignment.h"

#include <algorithm>
#include <cmath>

namespace media::alignment {

namespace {

constexpr double kPi = 3.14159265358979323846;

// What transforms of n real points need: the twiddles e^(-2 pi i k / n) for
// k < n / 2, of which the half-size complex transform uses every other one.
struct Plan {
    explicit Plan(size_t points) : n(points), m(points / 2), w(m) {
        // An eighth of the circle worked out in double; the rest by symmetry.
        const size_t q = m / 2;
        for (size_t k = 0; k <= q / 2 && k < m; ++k) {
            const double a = -2 * kPi * double(k) / double(n);
            w[k] = {float(std::cos(a)), float(std::sin(a))};
        }
        for (size_t k = q / 2 + 1; k <= q && k < m; ++k) // e^(-i pi/2) conj(w[q - k])
            w[k] = {-w[q - k].im, -w[q - k].re};
        for (size_t k = q + 1; k < m; ++k) // -conj(w[m - k])
            w[k] = {-w[m - k].re, w[m - k].im};
    }
    size_t n, m;
    std::vector<Complex> w;
};

// The m-point complex transform of (re, im), on the real and imaginary parts
// held apart: radix 2, decimation in frequency, in Stockham's order, which
// needs no reordering pass and reads and writes every stage in a row (a
// reordering by reversed bits costs more than the butterflies here, as its
// accesses miss the cache). Works between (re, im) and a buffer of the same
// size; the result is left in (re, im).
void fft(std::vector<float>& re, std::vector<float>& im, const Plan& plan) {
    const size_t n = plan.m;
    std::vector<float> yr(n), yi(n);
    float* xr = re.data();
    float* xi = im.data();
    float* outR = yr.data();
    float* outI = yi.data();
    for (size_t len = n, s = 1; len > 1; len /= 2, s *= 2) {
        const size_t half = len / 2, step = 2 * plan.m / len;
        for (size_t p = 0; p < half; ++p) {
            const Complex w = plan.w[p * step];
            const float* __restrict ar = xr + s * p;
            const float* __restrict ai = xi + s * p;
            const float* __restrict br = xr + s * (p + half);
            const float* __restrict bi = xi + s * (p + half);
            float* __restrict sr = outR + s * 2 * p;
            float* __restrict si = outI + s * 2 * p;
            float* __restrict dr = sr + s;
            float* __restrict di = si + s;
            for (size_t q = 0; q < s; ++q) {
                const float er = ar[q] - br[q], ei = ai[q] - bi[q];
                sr[q] = ar[q] + br[q];
                si[q] = ai[q] + bi[q];
                dr[q] = er * w.re - ei * w.im;
                di[q] = er * w.im + ei * w.re;
            }
        }
        std::swap(xr, outR);
        std::swap(xi, outI);
    }
    if (xr != re.data()) {
        re.swap(yr);
        im.swap(yi);
    }
}

size_t powerOfTwoAtLeast(size_t n) {
    size_t p = 4;
    while (p < n)
        p <<= 1;
    return p;
}

// Mono at rate, its first `frames` frames padded with zeros to n.
std::vector<float> padded(const std::vector<float>& x, size_t frames, size_t n) {
    std::vector<float> out(n, 0.0f);
    std::copy_n(x.begin(), std::min(frames, x.size()), out.begin());
    return out;
}

} // namespace

namespace {

std::vector<Complex> realFft(const std::vector<float>& x, const Plan& plan) {
    // The n real samples as n/2 complex ones (even samples real, odd ones
    // imaginary): one FFT of half the size, then the two halves untangled.
    const size_t m = plan.m;
    std::vector<float> zr(m), zi(m);
    for (size_t i = 0; i < m; ++i) {
        zr[i] = x[2 * i];
        zi[i] = x[2 * i + 1];
    }
    fft(zr, zi, plan);
    std::vector<Complex> out(m + 1);
    for (size_t k = 0; k <= m; ++k) {
        const Complex a{zr[k % m], zi[k % m]};
        const Complex b{zr[(m - k) % m], -zi[(m - k) % m]}; // conj(Z[m - k])
        const Complex even{(a.re + b.re) / 2, (a.im + b.im) / 2};
        const Complex odd{(a.im - b.im) / 2, -(a.re - b.re) / 2}; // (a - b) / 2i
        const Complex t = k < m ? plan.w[k] : Complex{-1, 0};
        out[k] = {even.re + t.re * odd.re - t.im * odd.im, even.im + t.re * odd.im + t.im * odd.re};
    }
    return out;
}

std::vector<float> inverseRealFft(const std::vector<Complex>& spectrum, const Plan& plan) {
    const size_t m = plan.m;
    // Conjugated on the way in and out: the forward transform does the inverse.
    std::vector<float> zr(m), zi(m);
    for (size_t k = 0; k < m; ++k) {
        const Complex a = spectrum[k];
        const Complex b{spectrum[m - k].re, -spectrum[m - k].im}; // conj(X[m - k])
        const Complex even{(a.re + b.re) / 2, (a.im + b.im) / 2};
        const Complex d{(a.re - b.re) / 2, (a.im - b.im) / 2};
        const Complex t = plan.w[k];
        // odd = d * e^(+2 pi i k / n); z = even + i odd
        const Complex odd{d.re * t.re + d.im * t.im, d.im * t.re - d.re * t.im};
        zr[k] = even.re - odd.im;
        zi[k] = -(even.im + odd.re);
    }
    fft(zr, zi, plan);
    std::vector<float> out(plan.n);
    const float scale = 1.0f / float(m);
    for (size_t i = 0; i < m; ++i) {
        out[2 * i] = zr[i] * scale;
        out[2 * i + 1] = -zi[i] * scale;
    }
    return out;
}

} // namespace

std::vector<Complex> realFft(const std::vector<float>& x) {
    return realFft(x, Plan(x.size()));
}

std::vector<float> inverseRealFft(const std::vector<Complex>& spectrum) {
    return inverseRealFft(spectrum, Plan(2 * (spectrum.size() - 1)));
}

int64_t framesToRead(int rate) {
    return int64_t(kWindowSeconds * rate);
}

Measure measure(const std::vector<float>& a, const std::vector<float>& b, int rate) {
    Measure m;
    if (rate <= 0)
        return m;
    const size_t window = size_t(framesToRead(rate));
    const size_t na = std::min(a.size(), window), nb = std::min(b.size(), window);
    const auto loudest = [](const std::vector<float>& x, size_t n) {
        float peak = 0;
        for (size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(x[i]));
        return peak;
    };
    if (double(std::min(na, nb)) < kMinSeconds * rate || loudest(a, na) < kSilence ||
        loudest(b, nb) < kSilence)
        return m;
    m.measured = true;

    const auto maxLag = size_t(kMaxLagSeconds * rate);
    // Lags up to maxLag either way must not wrap around onto each other.
    const size_t n = powerOfTwoAtLeast(std::max(na, nb) + maxLag + 1);
    const Plan plan(n);
    std::vector<Complex> spectrum = realFft(padded(b, nb, n), plan);
    {
        const std::vector<Complex> fa = realFft(padded(a, na, n), plan);
        // B times conj(A), each bin brought to unit size (its phase alone
        // counts). Bins where either sound has next to nothing carry no
        // phase worth the name: below a small share of the mean they count
        // in proportion to their size.
        double mean = 0;
        for (size_t k = 0; k < spectrum.size(); ++k) {
            const Complex x = spectrum[k], y = fa[k];
            spectrum[k] = {x.re * y.re + x.im * y.im, x.im * y.re - x.re * y.im};
            mean +=
                std::sqrt(double(spectrum[k].re) * spectrum[k].re + double(spectrum[k].im) * spectrum[k].im);
        }
        mean /= double(spectrum.size());
        const double floor = 1e-3 * mean;
        for (Complex& c : spectrum) {
            const double size = std::sqrt(double(c.re) * c.re + double(c.im) * c.im) + floor;
            c = {float(c.re / size), float(c.im / size)};
        }
    }
    const std::vector<float> corr = inverseRealFft(spectrum, plan);
    spectrum = {};
    // corr[k] is how well b from k on matches a: k >= 0 at corr[k], k < 0 at corr[n + k].
    const auto at = [&](int64_t k) { return double(corr[size_t(k >= 0 ? k : int64_t(n) + k)]); };
    const auto reach = int64_t(maxLag);
    int64_t best = 0;
    for (int64_t k = -reach; k <= reach; ++k)
        if (at(k) > at(best))
            best = k;
    // The inverse is scaled so that the same sound in both gives 1.
    m.peak = at(best);
    const auto width = int64_t(std::ceil(kPeakWidthSeconds * rate));
    double elsewhere = 0;
    for (int64_t k = -reach; k <= reach; ++k)
        if (std::abs(k - best) > width)
            elsewhere = std::max(elsewhere, std::abs(at(k)));
    m.prominence = elsewhere > 0 ? m.peak / elsewhere : INFINITY;
    // The peak's top between the samples, from a parabola through it and
    // its neighbours.
    double fraction = 0;
    if (best > -reach && best < reach) {
        const double l = at(best - 1), c = at(best), r = at(best + 1);
        const double curve = l - 2 * c + r;
        if (curve < 0)
            fraction = std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
    }
    m.lag = double(best) + fraction;
    m.found = m.peak >= kMinPeak && m.prominence >= kMinProminence && std::abs(m.lag) <= double(maxLag);
    return m;
}

} // namespace media::alignment
