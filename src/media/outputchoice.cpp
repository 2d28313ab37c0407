/*
 * Picks the sound server to play through and hands all callers one shared output for it.
 * AudioOutput::device() probes the servers, lets chooseOutput() decide from the answers alone, and
 * remembers the result only weakly: once the last holder lets go, the next call probes and chooses
 * afresh.
 */
#include "media/outputchoice.h"

#include "media/audiooutput.h"
#include "media/deviceoutput.h"
#include "media/pipewireoutput.h"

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
    const PipeWireOutput::Probe pipeWire = PipeWireOutput::probe(kProbePatience);
    s.pipeWire = pipeWire.answers;
    s.pipeWireSink = pipeWire.audioSink;
    // With a sink in PipeWire, what answers for PulseAudio changes nothing.
    if (!s.pipeWireSink) {
        const DeviceOutput::Probe pulse = DeviceOutput::probe(kProbePatience);
        // When this probe is skipped, both pulse fields stay false, which then means not asked.
        s.pulse = pulse.answers;
        s.pulseIsPipeWire = pulse.pipeWire;
    }
    return s;
}

std::shared_ptr<AudioOutput> AudioOutput::device() {
    static std::mutex mutex;
    static std::weak_ptr<AudioOutput> shared;
    // Held through the probes too, so that callers arriving together wait and share one output
    // instead of each making their own.
    std::lock_guard lock(mutex);
    auto out = shared.lock();
    if (out)
        return out;
    switch (chooseOutput(probeSoundServers())) {
    case OutputKind::PipeWire:
        out = std::make_shared<PipeWireOutput>();
        break;
    case OutputKind::Pulse:
        out = std::make_shared<DeviceOutput>();
        break;
    case OutputKind::None:
        std::fputs("sonivara: no sound server answers; playing silently until one does\n", stderr);
        out = std::make_shared<DeviceOutput>();
        break;
    }
    shared = out;
    return out;
}

} // namespace media
