/*
 * Measures recordings held as float samples: where the sound starts and ends, its rough frequency,
 * and how far it departs from a steady sine. For the last of these, the recording is cut into
 * whole blocks and each is fitted separately. The medians over all fits then serve as the
 * recording's own norm, and blocks that stray from it are merged into distinct faults. No state is
 * kept between calls.
 */
#include "sine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {

std::optional<size_t> firstAbove(const std::vector<float>& x, size_t from, float threshold) {
    for (size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) >= threshold)
            return i;
    }
    return std::nullopt;
}

size_t endOfSound(const std::vector<float>& x, float threshold) {
    // Counting down with i one past the sample examined keeps the unsigned index from wrapping
    // below zero.
    for (size_t i = x.size(); i > 0; --i) {
        if (std::fabs(x[i - 1]) >= threshold)
            return i;
    }
    return 0;
}

double zeroCrossingHz(const std::vector<float>& x, double rate) {
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if ((x[i - 1] < 0) != (x[i] < 0)) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Crossings in both directions count, so neighbours lie half a period apart. Five crossings
    // spanning 96 samples at 48000 Hz give 2 periods in 0.002 s, or 1000 Hz. Fewer than three do
    // not span a full period.
    if (crossings < 3)
        return 0;
    return static_cast<double>(crossings - 1) / 2 / (static_cast<double>(last - first) / rate);
}

namespace {

struct BlockFit {
    double amplitude;
    double phase;
    double residual;
};

double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    // Only the middle element needs its sorted place. An even count yields the upper of the two
    // middle values: 3 for {1, 2, 3, 4}.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Brings an angle into -pi to pi, so that a step of 6.0 rad reads as -0.28.
double wrap(double a) {
    return std::remainder(a, 2 * std::numbers::pi);
}

// Least-squares fit of a*sin(w n) + b*cos(w n) over one block, with n the
// index in the whole recording, so phases of all blocks share one reference.
BlockFit fit(const std::vector<float>& x, size_t start, size_t len, double w) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = start; n < start + len; ++n) {
        const double s = std::sin(w * static_cast<double>(n));
        const double c = std::cos(w * static_cast<double>(n));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    // Solves the two normal equations by Cramer's rule. The sine and cosine must be independent
    // over the block; with w at 0, det would be 0.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double err = 0;
    for (size_t n = start; n < start + len; ++n) {
        const double model =
            a * std::sin(w * static_cast<double>(n)) + b * std::cos(w * static_cast<double>(n));
        err += (x[n] - model) * (x[n] - model);
    }
    return {std::hypot(a, b), std::atan2(b, a), std::sqrt(err / static_cast<double>(len))};
}

} // namespace

SineCheck checkSine(const std::vector<float>& x, double hz, double rate, size_t blockFrames) {
    SineCheck out;
    const double w = 2 * std::numbers::pi * hz / rate;
    std::vector<BlockFit> fits;
    // A tail shorter than a block is left out: 1000 samples in blocks of 240 give 4 fits and 40
    // unused samples. blockFrames must not be 0, or the loop would never end.
    for (size_t start = 0; start + blockFrames <= x.size(); start += blockFrames)
        fits.push_back(fit(x, start, blockFrames, w));
    out.blocks = fits.size();
    if (fits.size() < 2)
        return out;

    std::vector<double> amps, residuals, steps;
    for (size_t k = 0; k < fits.size(); ++k) {
        amps.push_back(fits[k].amplitude);
        residuals.push_back(fits[k].residual);
        // One entry shorter than fits: steps[k - 1] is the turn from block k - 1 to block k.
        if (k > 0)
            steps.push_back(wrap(fits[k].phase - fits[k - 1].phase));
    }
    out.amplitude = medianOf(amps);
    out.noise = medianOf(residuals);
    // A rate that is not exactly nominal turns the phase steadily; only
    // departures from that steady turn are faults.
    const double drift = medianOf(steps);

    // The 1% floor keeps a nearly noiseless recording from flagging tiny residuals: amplitude 0.5
    // with noise 0.00001 gives a limit of 0.005.
    const double residualLimit = std::max(0.01 * out.amplitude, 10 * out.noise);
    const double phaseLimit = std::max(0.01, 0.05 * w); // a twentieth of a sample
    std::vector<size_t> faultyBlocks;
    double slip = 0;
    for (size_t k = 0; k < fits.size(); ++k) {
        const double step = k > 0 ? wrap(steps[k - 1] - drift) : 0;
        // Small steps below the limit add up too, and a skip cancels a repeat. Wrapping limits
        // what one step can show to half a period of the sine.
        slip += step;
        const bool faulty = fits[k].residual > residualLimit || fits[k].amplitude < 0.8 * out.amplitude ||
                            std::fabs(step) > phaseLimit;
        if (faulty)
            faultyBlocks.push_back(k);
    }
    // Each faulty block is compared with the previous faulty one, not with the start of its group,
    // so a long fault stays one. Blocks 10, 12, 15 and 19 report 10 and 19, as samples 2400 and
    // 4560 with blocks of 240.
    for (size_t i = 0; i < faultyBlocks.size(); ++i) {
        if (i == 0 || faultyBlocks[i] > faultyBlocks[i - 1] + 3)
            out.discontinuities.push_back(faultyBlocks[i] * blockFrames);
    }
    // A phase advance means the recording runs ahead of the ideal: samples were skipped.
    out.netSlipSamples = slip / w;
    return out;
}

} // namespace bench
