#include "playeroutput.h"

#include "media/deviceoutput.h"

#include <cstdlib>
#include <string>

namespace bench {

PlayerOutput playerOutput(int argc, char** argv) {
    media::DeviceOutput::Options options;
    bool custom = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--buffer-ms") {
            options.bufferMs = std::max(1, std::atoi(argv[i + 1]));
            custom = true;
        } else if (a == "--period-ms") {
            options.periodMs = std::max(1, std::atoi(argv[i + 1]));
            custom = true;
        }
    }
    PlayerOutput out;
    if (custom) {
        out.output = std::make_shared<media::DeviceOutput>(options);
        out.description = "device output, " + std::to_string(options.bufferMs) +
                          " ms buffer asked, fed every " + std::to_string(options.periodMs) + " ms";
    }
    return out;
}

std::string deviceBuffer(const PlayerOutput& chosen) {
    const auto output = chosen.output ? chosen.output : media::AudioOutput::device();
    const auto* device = dynamic_cast<const media::DeviceOutput*>(output.get());
    if (!device || !device->hasDevice())
        return "no device";
    const int frames = device->bufferFrames();
    const int rate = device->rate();
    return "device buffer " + std::to_string(frames) + " frames (" + std::to_string(frames * 1000 / rate) +
           "." + std::to_string(frames * 10000 / rate % 10) + " ms at " + std::to_string(rate) + " Hz)";
}

} // namespace bench
