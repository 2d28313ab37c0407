#pragma once

namespace bench {

double cpuSeconds();  // user + system time of this process, all threads
double peakRssMb();   // VmHWM of this process; NaN when unknown
double anonRssMb();   // RssAnon now: heap and stacks, not the mapped libraries
double loadAverage(); // the 1-minute load average, to judge noisy figures

} // namespace bench
