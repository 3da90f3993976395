#pragma once
// The figures the round-trip benches print: median and 99th percentile of a sample set.

#include <algorithm>
#include <vector>

namespace benchfigures {

struct Percentiles {
    double P50 = 0;
    double P99 = 0;
    double CpuPerCommandUs = 0;   // the whole process's CPU time per round trip, where measured
    double SleepsPerCommand = 0;  // the process's threads' sleeps per round trip, where measured
};

inline Percentiles Measure(std::vector<double> samples)
{
    Percentiles result;
    if (samples.empty()) return result;
    std::sort(samples.begin(), samples.end());
    result.P50 = samples[samples.size() / 2];
    result.P99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    return result;
}

}  // namespace benchfigures
