#pragma once

#include <memory>
#include <string>

namespace media {
class AudioOutput;
}

namespace bench {

// The output a benchmark's player uses: the player's own default, or, with
// "--buffer-ms B [--period-ms P]" on the command line, a device output with
// that buffer and feeding period, to show what the buffer trades.
struct PlayerOutput {
    std::shared_ptr<media::AudioOutput> output; // null: the player's default
    std::string description = "default output";
};

// Reads --buffer-ms and --period-ms from the arguments.
PlayerOutput playerOutput(int argc, char** argv);

// "device buffer 720 frames (15.0 ms)": the buffer the device really gave the
// output in use (the chosen one, else the shared device output), which
// bounds the time from a start to the ear. Ask while a player holds it.
std::string deviceBuffer(const PlayerOutput& chosen);

} // namespace bench
