#pragma once

#include <memory>

namespace media {
class Playout;
}

namespace soundtest {

enum class Output { LibPulse, PipeWire };

// The output the real-sound tests play through: the one that
// $SONIVARA_TEST_OUTPUT names ("libpulse" or "pipewire", as
// tests/with-pulse.sh --output sets it), else the kind the program itself
// would choose on the servers that answer now.
Output outputUnderTest();
const char* nameOf(Output output);

// A new output of that kind; its stream rests restMs after the last sound.
std::shared_ptr<media::Playout> makeOutput(int restMs = 3000);

} // namespace soundtest
