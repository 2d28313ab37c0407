#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace bench {

// Index of the first sample whose magnitude reaches threshold.
std::optional<size_t> firstAbove(const std::vector<float>& x, size_t from, float threshold);
// Index one past the last sample whose magnitude reaches threshold (0 if none).
size_t endOfSound(const std::vector<float>& x, float threshold);

// Frequency from the zero crossings of x: enough to tell two tones apart.
double zeroCrossingHz(const std::vector<float>& x, double rate);

// How a recording of a steady sine departs from the ideal one.
struct SineCheck {
    size_t blocks = 0;                   // blocks analysed
    double amplitude = 0;                // median fitted amplitude
    double noise = 0;                    // median fit residual (RMS), the floor the thresholds sit on
    std::vector<size_t> discontinuities; // sample index where each distinct fault begins
    double netSlipSamples = 0;           // samples lost (+) or repeated (-) overall, from the phase
};

// Fits the sine of known frequency to consecutive blocks of x. A block whose
// fit leaves a large residual, whose amplitude sags, or whose phase against
// the ideal sine differs from its predecessor's, holds a discontinuity: a
// dropout, a repeated or a skipped sample. Faults closer than 3 blocks count
// as one. x must hold the steady part only (no fade in or out).
SineCheck checkSine(const std::vector<float>& x, double hz, double rate, size_t blockFrames = 240);

} // namespace bench
