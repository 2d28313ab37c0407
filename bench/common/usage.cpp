#include "usage.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace bench {

std::map<int, ThreadTime> threadTimes(int pid) {
    std::map<int, ThreadTime> threads;
    const std::string tasks =
        (pid > 0 ? "/proc/" + std::to_string(pid) : std::string("/proc/self")) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return threads;
    while (const dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string base = tasks + e->d_name;
        ThreadTime t;
        std::ifstream comm(base + "/comm");
        std::getline(comm, t.name);
        std::ifstream stat(base + "/schedstat");
        long long runNs = 0, waitNs = 0;
        if (stat >> runNs >> waitNs >> t.slices) {
            t.runMs = double(runNs) / 1e6;
            threads[tid] = t;
        }
    }
    closedir(dir);
    return threads;
}

std::string threadProfile(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after,
                          double seconds) {
    struct Line {
        std::string name;
        double ms;
        double perSecond;
    };
    std::vector<Line> lines;
    const double perMinute = seconds > 0 ? 60 / seconds : 0;
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const double ms = t.runMs - (b == before.end() ? 0 : b->second.runMs);
        const long long slices = t.slices - (b == before.end() ? 0 : b->second.slices);
        if (slices > 0)
            lines.push_back({t.name, ms * perMinute, seconds > 0 ? double(slices) / seconds : 0});
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.ms > b.ms; });
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(0);
    for (const Line& l : lines)
        out << "  thread " << l.name << ": " << l.ms << " ms per minute, " << l.perSecond
            << " wake-ups a second\n";
    return out.str();
}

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

double serverCpuSeconds() {
    const char* pids = std::getenv("SONIVARA_SERVER_PIDS");
    if (!pids || !*pids)
        return std::numeric_limits<double>::quiet_NaN();
    std::istringstream in(pids);
    double ms = 0;
    for (int pid = 0; in >> pid;) {
        for (const auto& [tid, t] : threadTimes(pid))
            ms += t.runMs;
    }
    return ms / 1000;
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
