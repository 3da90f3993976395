#pragma once
// The process's resident memory, for the benches that show it stays flat over a long run.

#include <cstdio>
#include <unistd.h>

namespace benchfigures {

// Resident set size in KiB (from /proc/self/statm); 0 when it cannot be read.
inline long ResidentKib()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

}  // namespace benchfigures
