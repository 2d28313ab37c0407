#pragma once

#include "monitor.h"

#include <functional>
#include <optional>
#include <random>

namespace bench {

struct OnsetOptions {
    float threshold = 0.002f; // about -54 dBFS: far above digital silence, reached within a fraction
                              // of a millisecond of a tone's start, fade-in included
    int quietMs = 40;         // how long the monitor must be silent before the next action
    int timeoutMs = 2000;
};

// Runs the Qt event loop until the monitor has been silent for quietMs.
bool waitForQuiet(const MonitorCapture& capture, const OnsetOptions& options = {});

struct Onset {
    double ms;    // from just before the action to the arrival of the first sample
    size_t index; // of that sample in the capture
};

// When the first sample that reaches the threshold arrived after act();
// nothing when no sound came within the timeout. The event loop runs meanwhile.
std::optional<Onset> timeToSound(const MonitorCapture& capture, const std::function<void()>& act,
                                 const OnsetOptions& options = {});

// A pause of random length (event loop running), so that actions do not fall
// into step with a player's feeding period or the sink's blocks.
void pauseAtRandom(std::mt19937& rng, int minMs, int maxMs);

} // namespace bench
