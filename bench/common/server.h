#pragma once

#include <string>

namespace bench {

// The kind of sound server the benchmark runs against, for the table:
// "PulseAudio" or "pipewire-pulse" (PipeWire serving the PulseAudio
// protocol), or the server's own name when it is neither. Asked once.
const std::string& soundServer();
bool onPipeWire();

// "Switch latency (ms)" → "Switch latency, PulseAudio (ms)": figures that
// depend on the server name it, since run-all runs them once per server.
std::string underServer(const std::string& figure);
// The same with another name in place of the server's.
std::string underName(const std::string& figure, const std::string& name);

} // namespace bench
