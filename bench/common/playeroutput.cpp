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

} // namespace bench
