#include "monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace bench {

MonitorCapture::MonitorCapture() : MonitorCapture(Options{}) {}

MonitorCapture::MonitorCapture(Options options)
    : options_(std::move(options)),
      recorder_(options_.source, soundtest::MonitorFormat{options_.rate, true, 1, options_.fragmentFrames}) {}

bool MonitorCapture::start(std::string* error) {
    QString why;
    if (recorder_.start(&why))
        return true;
    if (error)
        *error = why.toStdString();
    return false;
}

std::optional<size_t> MonitorCapture::findSound(size_t* cursor, float threshold) const {
    const std::vector<float> fresh = recorder_.floats(*cursor, size_t(-1));
    for (size_t i = 0; i < fresh.size(); ++i)
        if (std::fabs(fresh[i]) >= threshold) {
            *cursor += i;
            return *cursor;
        }
    *cursor += fresh.size();
    return std::nullopt;
}

bool MonitorCapture::quietFor(size_t frames, float threshold) const {
    const size_t n = recorder_.received();
    if (n < frames)
        return false;
    const std::vector<float> last = recorder_.floats(n - frames, n);
    return last.size() == frames &&
           std::all_of(last.begin(), last.end(), [threshold](float s) { return std::fabs(s) < threshold; });
}

bool privateSoundServer() {
    const char* flag = std::getenv("SONIVARA_TEST_PULSE");
    const char* server = std::getenv("PULSE_SERVER");
    if (flag && std::string(flag) == "1" && server && *server)
        return true;
    std::cerr << "This benchmark plays and records sound; run it under tests/with-pulse.sh, which starts a\n"
                 "private sound server (for example: tests/with-pulse.sh bench/run-all.sh build).\n";
    return false;
}

} // namespace bench
