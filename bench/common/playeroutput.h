#pragma once

#include <QStringList>
#include <memory>
#include <string>

namespace media {
class Playout;
}

namespace bench {

// The output a benchmark's player uses: the one the program would choose
// (the player's default), or the one the command line names:
//   --output libpulse|pipewire   that output with its defaults
//   --buffer-ms B [--latency-ms L]  the libpulse output with that buffer and
//                                   sink latency, to show what they trade
//   --quantum N                  the PipeWire output asking for an N-frame cycle
struct PlayerOutput {
    std::shared_ptr<media::Playout> output; // null: the player's default
    std::string description = "default output";
};

PlayerOutput playerOutput(int argc, char** argv);
// Whether argv[i] is one of the options above (each takes a value).
bool isOutputOption(const std::string& arg);
// The options above as given, to hand on to a child that plays.
QStringList outputArguments(int argc, char** argv);

// "device buffer 720 frames (15.0 ms)": the buffer the device really gave the
// output in use (the chosen one, else the shared device output), which
// bounds the time from a start to the ear. Ask while a player holds it.
std::string deviceBuffer(const PlayerOutput& chosen);

// The way our player's sound takes, for the table: the server's name where
// it goes through libpulse ("PulseAudio", "pipewire-pulse"), "PipeWire"
// where it goes through PipeWire's own API.
std::string soundPath(const PlayerOutput& chosen);
// The same for the output the command line names, without making it.
std::string soundPath(int argc, char** argv);
// "Switch latency (ms)" → "Switch latency, PipeWire (ms)".
std::string underPath(const std::string& figure, const PlayerOutput& chosen);

} // namespace bench
