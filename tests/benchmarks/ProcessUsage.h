#pragma once
// What the whole process has used so far, all threads together, for a
// benchmark to report the difference over what it measures.
#include <sys/resource.h>

namespace benchmarks {

// CPU time, how often its threads gave up the processor (each sleep and
// wake-up of a hand-off counts), and the pages it touched for the first time
// (on a virtual machine each costs the kernel microseconds).
struct ProcessUsage {
    double cpuMicroseconds = 0;
    double switches = 0;
    double pageFaults = 0;
};

inline ProcessUsage ReadProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec);
    };
    return {micros(usage.ru_utime) + micros(usage.ru_stime),
            static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw),
            static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

} // namespace benchmarks
