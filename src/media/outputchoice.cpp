#include "media/outputchoice.h"

#include "media/pipewiresink.h"
#include "media/playout.h"
#include "media/pulsesink.h"

#include <cstdio>
#include <mutex>

namespace media {

namespace {

// A local server answers within milliseconds; this bounds a hung one.
constexpr std::chrono::milliseconds kProbePatience{500};

} // namespace

OutputKind chooseOutput(const SoundServers& s) {
    // PipeWire without a sink still wins if the PulseAudio server is PipeWire itself; beside a
    // separate PulseAudio daemon it loses to Pulse.
    if (s.pipeWire && (s.pipeWireSink || (s.pulse && s.pulseIsPipeWire)))
        return OutputKind::PipeWire;
    if (s.pulse)
        return OutputKind::Pulse;
    return OutputKind::None;
}

SoundServers probeSoundServers() {
    SoundServers s;
    const PipeWireSink::Probe pipeWire = PipeWireSink::probe(kProbePatience);
    s.pipeWire = pipeWire.answers;
    s.pipeWireSink = pipeWire.audioSink;
    // With a sink in PipeWire, what answers for PulseAudio changes nothing.
    if (!s.pipeWireSink) {
        const PulseSink::Probe pulse = PulseSink::probe(kProbePatience);
        s.pulse = pulse.answers;
        s.pulseIsPipeWire = pulse.pipeWire;
    }
    return s;
}

std::shared_ptr<Playout> Playout::device() {
    static std::mutex mutex;
    static std::weak_ptr<Playout> shared;
    std::lock_guard lock(mutex);
    auto out = shared.lock();
    if (out)
        return out;
    switch (chooseOutput(probeSoundServers())) {
    case OutputKind::PipeWire:
        out = std::make_shared<Playout>(std::make_unique<PipeWireSink>());
        break;
    case OutputKind::Pulse:
        out = std::make_shared<Playout>(std::make_unique<PulseSink>());
        break;
    case OutputKind::None:
        std::fputs("sonivara: no sound server answers; playing silently until one does\n", stderr);
        out = std::make_shared<Playout>(std::make_unique<PulseSink>());
        break;
    }
    shared = out;
    return out;
}

} // namespace media
