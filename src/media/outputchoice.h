#pragma once

namespace media {

// Which sound servers answer at start.
struct SoundServers {
    bool pipeWire = false;        // PipeWire runs for this user
    bool pipeWireSink = false;    // and its graph has an audio sink
    bool pulse = false;           // a server answers the PulseAudio protocol
    bool pulseIsPipeWire = false; // and it is PipeWire's pipewire-pulse
};

enum class OutputKind {
    PipeWire, // PipeWire's own API
    Pulse,    // libpulse
    None,     // no server: the libpulse output, which keeps time until one comes
};

// PipeWire's own API where PipeWire serves the desktop's sound. A PipeWire
// that runs beside a PulseAudio daemon only to share the screen has no audio
// sink and does not serve it.
OutputKind chooseOutput(const SoundServers& servers);

// Asks the servers (any thread; a server that hangs costs at most about a
// second).
SoundServers probeSoundServers();

} // namespace media
