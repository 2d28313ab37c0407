#pragma once

#include "media/api.h"

#include <memory>

namespace media {

class Playout;

// The engine over one output. With no output given, it plays on the sound
// device, or on a silent clock when there is none. Tests and benchmarks give
// their own output.
std::unique_ptr<Engine> makeEngine(std::shared_ptr<Playout> output = {});

// A player whose sound goes to output; listener may be null and must
// outlive it.
std::unique_ptr<Player> makeOutputPlayer(std::shared_ptr<Playout> output, Player::Listener* listener);

} // namespace media
