#pragma once

// How far one sound's content lags another's: a lossy copy of a WAV starts
// with its codec's delay (the encoder's priming and the decoder's own), which
// the file does not always record. Measured by a cross-correlation with the
// phase transform (GCC-PHAT): each frequency counts by its phase alone, so
// band limits, an EQ, a compressor or a change of gain leave the peak where
// it is, and two unrelated sounds give no peak that stands out.
//
// Plain C++ over sample arrays; no threads, no state. Costs two real FFTs and
// one inverse of 2^20 points at 48 kHz (2^19 at 44.1), about 12 MB while it
// runs, freed when it returns.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::alignment {

// What is compared: the first kWindowSeconds of each sound.
constexpr double kWindowSeconds = 10.0;
// A lag beyond this is never taken.
constexpr double kMaxLagSeconds = 1.0;
// Sounds shorter than this are too short to tell a lag from.
constexpr double kMinSeconds = 1.0;
// A sound whose loudest sample in the window is below this (-80 dBFS) is
// taken as silence.
constexpr float kSilence = 1e-4f;

// When a peak counts. The peak is the share of the spectrum whose phases
// agree at one lag: about 1 for the same file, 0.05 to 0.5 for a lossy or
// remastered copy, around 0.005 for unrelated sounds. It must be at least
// kMinPeak, and at least kMinProminence times the highest value of the
// correlation away from it (further than kPeakWidthSeconds), so that a
// sine, a drone or a loop, which correlate as well at many lags, is not
// taken for one.
constexpr double kMinPeak = 0.02;
constexpr double kMinProminence = 4.0;
constexpr double kPeakWidthSeconds = 0.002;

struct Measure {
    bool measured = false; // both sounds long enough and not silent
    bool found = false;    // the same sound: the lag may be applied
    double lag = 0;        // frames at the rate; > 0: b's content comes later than a's
    double peak = 0;       // the correlation's value at the lag
    double prominence = 0; // the peak over the highest value away from it
};

// Frames of each sound the measurement reads at rate.
int64_t framesToRead(int rate);

// a and b are mono at rate, from each sound's beginning; only their first
// framesToRead(rate) frames are used.
Measure measure(const std::vector<float>& a, const std::vector<float>& b, int rate);

// The FFT underneath, exposed for its test: the spectrum X[0..n/2] of n real
// samples (n a power of two, at least 4), and back.
struct Complex {
    float re = 0, im = 0;
};
// Interleaved in memory; std::complex would cost a library call per product
// where its checks for infinities cannot be left out.
std::vector<Complex> realFft(const std::vector<float>& x);
std::vector<float> inverseRealFft(const std::vector<Complex>& spectrum);

} // namespace media::alignment
