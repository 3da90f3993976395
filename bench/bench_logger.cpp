// Cost of one log call: with the log off (the default) every call should be nearly free; with
// a file open it pays for the time stamp, the formatting, the lock and the flush.

#include <cstdio>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/CTervoLogger.h"

namespace {

void BM_LogCallWithLogOff(benchmark::State& state)
{
    CTervoLogger* logger = ServiceLogger();
    if (logger != nullptr) logger->Close();
    int value = 0;
    for (auto _ : state) {
        TervoLog(LOG_ERROR, 2001, "CClient::Send", "Send failed due to %i", ++value);
    }
}
BENCHMARK(BM_LogCallWithLogOff);

void BM_LogCallBelowTheLevel(benchmark::State& state)
{
    char path[] = "/tmp/tervo-bench-log-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    CTervoLogger* logger = ServiceLogger();
    if (logger == nullptr || !logger->Open(path)) {
        state.SkipWithError("cannot open a log file");
        return;
    }
    logger->SetLevel(LOG_ERROR);
    int value = 0;
    for (auto _ : state) {
        TervoLog(LOG_TRACE, 2001, "CClient::Send", "Sent %i bytes", ++value);
    }
    logger->Close();
    std::remove(path);
}
BENCHMARK(BM_LogCallBelowTheLevel);

void BM_LogCallWithLogOn(benchmark::State& state)
{
    char path[] = "/tmp/tervo-bench-log-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    CTervoLogger* logger = ServiceLogger();
    if (logger == nullptr || !logger->Open(path)) {
        state.SkipWithError("cannot open a log file");
        return;
    }
    logger->SetLevel(LOG_ENTRY);
    int value = 0;
    for (auto _ : state) {
        TervoLog(LOG_ERROR, 2001, "CClient::Send", "Send failed due to %i", ++value);
    }
    logger->Close();
    logger->SetLevel(kDefaultLogLevel);
    std::remove(path);
}
BENCHMARK(BM_LogCallWithLogOn);

}  // namespace

BENCHMARK_MAIN();
