/*
 * Measures how long an action takes to become audible, by polling a running MonitorCapture from
 * the Qt event loop.
 */
#include "onset.h"

#include "qtwait.h"

namespace bench {

bool waitForQuiet(const MonitorCapture& capture, const OnsetOptions& options) {
    // At 48000 Hz, 40 ms are 48 * 40 = 1920 samples.
    const auto frames = static_cast<size_t>(capture.rate() / 1000 * options.quietMs);
    return pumpUntil([&] { return capture.quietFor(frames, options.threshold); }, options.timeoutMs);
}

std::optional<Onset> timeToSound(const MonitorCapture& capture, const std::function<void()>& act,
                                 const OnsetOptions& options) {
    // Searching starts at the end of the recording as it is before act(), so sound recorded
    // earlier cannot be taken for the result.
    size_t cursor = capture.size();
    std::optional<size_t> found;
    const auto before = Clock::now();
    act();
    if (!pumpUntil([&] { return (found = capture.findSound(&cursor, options.threshold)).has_value(); },
                   options.timeoutMs))
        return std::nullopt;
    // The end time is the fragment's arrival stamp, not the moment of the poll, so the polling
    // interval adds nothing to the figure.
    return Onset{msBetween(before, capture.arrival(*found)), *found};
}

void pauseAtRandom(std::mt19937& rng, int minMs, int maxMs) {
    pumpFor(std::uniform_int_distribution<int>(minMs, maxMs)(rng));
}

} // namespace bench
