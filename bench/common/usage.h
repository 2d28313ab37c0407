#pragma once

#include <map>
#include <string>

namespace bench {

// What each thread of this process has run so far, from
// /proc/self/task/*/schedstat: the time on a CPU and the times it was put
// on one (about how often it woke).
struct ThreadTime {
    std::string name;
    double runMs = 0;
    long long slices = 0;
};
std::map<int, ThreadTime> threadTimes();
// The threads' use between two such readings, one line each, heaviest first,
// per minute of the seconds between them.
std::string threadProfile(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after,
                          double seconds);

double cpuSeconds();  // user + system time of this process, all threads
double peakRssMb();   // VmHWM of this process; NaN when unknown
double anonRssMb();   // RssAnon now: heap and stacks, not the mapped libraries
double loadAverage(); // the 1-minute load average, to judge noisy figures

} // namespace bench
