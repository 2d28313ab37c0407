/*
 * Samples the resource use of this process and the load of the system from the operating system,
 * returning NaN where a figure cannot be had.
 */
#include "usage.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>

namespace bench {

// The total runs from the start of the process, so the cost of a span is the difference of two
// calls.
double cpuSeconds() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MB.
double statusMb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a longer field name from matching. strtod skips the blanks and stops at
        // the unit, so 2048 kB gives 2.
        if (line.rfind(name + ":", 0) == 0)
            return std::strtod(line.c_str() + name.size() + 1, nullptr) / 1024.0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double peakRssMb() {
    return statusMb("VmHWM");
}

double anonRssMb() {
    return statusMb("RssAnon");
}

double loadAverage() {
    double load[1];
    // getloadavg returns how many averages it filled in, so anything but 1 means load[0] was not
    // set.
    return getloadavg(load, 1) == 1 ? load[0] : std::numeric_limits<double>::quiet_NaN();
}

} // namespace bench
