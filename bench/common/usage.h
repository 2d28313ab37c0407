#pragma once

#include <map>
#include <string>

namespace bench {

// What each thread of a process (this one unless pid is given) has run so
// far, from /proc/PID/task/*/schedstat: the time on a CPU and the times it
// was put on one (about how often it woke).
struct ThreadTime {
    std::string name;
    double runMs = 0;
    long long slices = 0;
};
std::map<int, ThreadTime> threadTimes(int pid = 0);
// The threads' use between two such readings, one line each, heaviest first,
// per minute of the seconds between them.
std::string threadProfile(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after,
                          double seconds);

double cpuSeconds();  // user + system time of this process, all threads
double peakRssMb();   // VmHWM of this process; NaN when unknown
double anonRssMb();   // RssAnon now: heap and stacks, not the mapped libraries
double loadAverage(); // the 1-minute load average, to judge noisy figures

// What the private sound server's processes (every thread) have run so far,
// in seconds: tests/with-pulse.sh names them in $SONIVARA_SERVER_PIDS. NaN
// where it does not.
double serverCpuSeconds();

} // namespace bench
