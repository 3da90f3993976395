// Round trip of a short command with one terminator: from a binary client through the service
// to the simulated controller and back, against the same command sent straight to the
// simulator's TCP command port. Runs in a private network namespace (the service's fixed ports);
// prints p50 and p99 of each path and their ratios, and the CPU time the service adds to a
// command (the process's CPU time per command through the service, less that of the direct
// path, whose client and simulator work is the same).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/BinaryClient.h"
#include "support/PrivateNetwork.h"
#include "bench/Percentiles.h"

namespace {

using benchfigures::Measure;
using benchfigures::Percentiles;

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr const char kCommand[] = "MG 1\r";
constexpr const char kExpected[] = " 1\r\n:";
constexpr int kCommands = 2000;
constexpr int kWarmUp = 100;

using Clock = std::chrono::steady_clock;

double ProcessCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// The service and the simulator for the whole run.
struct Road {
    ctlsim::Controller Controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> Ethernet;
    binclient::BinaryClient Client;
    int Direct = -1;
    bool Ready = false;
    std::string Why;

    Road()
    {
        ctlsim::EthernetConfig config;
        config.Address = kSimAddress;
        Ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(Controller, config);
        if (!Ethernet->Start(Why)) return;
        if (StartTervoService() != 0) {
            Why = "the service did not start";
            return;
        }
        Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
        if (!Client.Open() || Client.Connect(kDevice).Error != 0) {
            Why = "the client could not attach to the simulator";
            return;
        }
        Direct = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(Direct, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in sim = testsupport::Ipv4Address(kSimAddress, 23);
        if (connect(Direct, reinterpret_cast<sockaddr*>(&sim), sizeof sim) != 0) {
            Why = "no direct link to the simulator";
            return;
        }
        Ready = true;
    }
    ~Road()
    {
        if (Direct >= 0) close(Direct);
        StopTervoService();
        WaitForDeviceThreads(10000);
        Ethernet->Stop();
    }

    bool ThroughService()
    {
        const binclient::Reply reply = Client.Command(kCommand, 500);
        return reply.Error == 0 && reply.Data == kExpected;
    }

    bool Straight()
    {
        send(Direct, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL);
        std::string reply;
        char buffer[64];
        while (reply.find(':') == std::string::npos && testsupport::Readable(Direct, 2000)) {
            const ssize_t got = recv(Direct, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        return reply == kExpected;
    }
};

Road* g_road = nullptr;
Percentiles g_direct;
Percentiles g_service;

template <typename Step>
void RunRoundTrips(benchmark::State& state, Step step, Percentiles& out)
{
    if (g_road == nullptr || !g_road->Ready) {
        state.SkipWithError(g_road != nullptr ? g_road->Why.c_str() : "no road");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i) step();
    std::vector<double> samples;
    samples.reserve(kCommands);
    int failures = 0;
    const double cpuBefore = ProcessCpuUs();
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!step()) ++failures;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    const double cpuUs = ProcessCpuUs() - cpuBefore;
    out = Measure(samples);
    out.CpuPerCommandUs = samples.empty() ? 0 : cpuUs / static_cast<double>(samples.size());
    state.counters["cpu_us_per_command"] = out.CpuPerCommandUs;
    state.counters["p50_us"] = out.P50;
    state.counters["p99_us"] = out.P99;
    state.counters["failures"] = failures;
}

void BM_DirectToSimulator(benchmark::State& state)
{
    RunRoundTrips(state, [] { return g_road->Straight(); }, g_direct);
}

void BM_ThroughService(benchmark::State& state)
{
    RunRoundTrips(state, [] { return g_road->ThroughService(); }, g_service);
}

BENCHMARK(BM_DirectToSimulator)->Iterations(kCommands)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThroughService)->Iterations(kCommands)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why)) {
        std::printf("bench_command_roundtrip: skipped, needs a private network namespace: %s\n",
                    why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    {
        Road road;
        g_road = &road;
        benchmark::RunSpecifiedBenchmarks();
        g_road = nullptr;
    }
    benchmark::Shutdown();
    if (g_direct.P50 > 0 && g_direct.P99 > 0) {
        std::printf("round trip of %d commands: direct p50 %.1f us p99 %.1f us; through the "
                    "service p50 %.1f us p99 %.1f us; ratio p50 %.2fx (target <= 2.5x), p99 %.2fx "
                    "(target <= 3x); service CPU per command %.1f us\n",
                    kCommands, g_direct.P50, g_direct.P99, g_service.P50, g_service.P99,
                    g_service.P50 / g_direct.P50, g_service.P99 / g_direct.P99,
                    g_service.CpuPerCommandUs - g_direct.CpuPerCommandUs);
    }
    std::fflush(stdout);
    return 0;
}
