// Round trip of a short command with one terminator: from a binary client through the service
// to the simulated controller and back, and the same typed by a person in a TEXT session (to a
// second simulated controller, since TEXT holds its device alone), against the command sent
// straight to the simulator's TCP command port. Runs in a private network namespace (the
// service's fixed ports); prints p50 and p99 of each path and their ratios, and the CPU time the
// service adds to a command (the process's CPU time per command through the service, less that
// of the direct path, whose client and simulator work is the same), and the sleeps it adds (the
// times a thread of the process blocked, less those of the direct path): each is a wake-up on
// the road, a figure that a loaded machine does not blur.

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
#include "common/TervoProtocol.h"

namespace {

using benchfigures::Measure;
using benchfigures::Percentiles;

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr const char* kTextSimAddress = "127.0.0.3";
constexpr const char* kTextDevice = "eth:tcp:127.0.0.3:23";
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

// The times a thread of the process blocked (voluntary context switches).
double ProcessSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

// The service and the simulator for the whole run.
struct Road {
    ctlsim::Controller Controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> Ethernet;
    ctlsim::Controller TextController;
    std::unique_ptr<ctlsim::EthernetFrontEnd> TextEthernet;
    binclient::BinaryClient Client;
    int Direct = -1;
    int Text = -1;  // a TEXT session
    bool Ready = false;
    std::string Why;

    Road()
    {
        ctlsim::EthernetConfig config;
        config.Address = kSimAddress;
        Ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(Controller, config);
        if (!Ethernet->Start(Why)) return;
        ctlsim::EthernetConfig textConfig;
        textConfig.Address = kTextSimAddress;
        TextEthernet = std::make_unique<ctlsim::EthernetFrontEnd>(TextController, textConfig);
        if (!TextEthernet->Start(Why)) return;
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
        if (!OpenTextSession()) {
            Why = "the TEXT session could not attach to the second simulator";
            return;
        }
        Ready = true;
    }
    ~Road()
    {
        if (Direct >= 0) close(Direct);
        if (Text >= 0) close(Text);
        StopTervoService();
        WaitForDeviceThreads(10000);
        Ethernet->Stop();
        TextEthernet->Stop();
    }

    static bool ReadUntil(int fd, std::string& got, const char* wanted)
    {
        char buffer[512];
        while (got.find(wanted) == std::string::npos && testsupport::Readable(fd, 2000)) {
            const ssize_t read = recv(fd, buffer, sizeof buffer, 0);
            if (read <= 0) return false;
            got.append(buffer, static_cast<std::size_t>(read));
        }
        return got.find(wanted) != std::string::npos;
    }

    bool OpenTextSession()
    {
        Text = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(Text, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in service = testsupport::Ipv4Address("127.0.0.1", tervo::CLIENT_TCP_PORT);
        if (connect(Text, reinterpret_cast<sockaddr*>(&service), sizeof service) != 0) return false;
        const std::string connect = std::string("CONNECT ") + kTextDevice + "\r";
        send(Text, connect.data(), connect.size(), MSG_NOSIGNAL);
        std::string answer;
        if (!ReadUntil(Text, answer, "\r\n] ") || answer.find("Connected to") == std::string::npos)
            return false;
        send(Text, "TEXT\r", 5, MSG_NOSIGNAL);
        answer.clear();
        return ReadUntil(Text, answer, "Server Mode\r\n");
    }

    // The request, and its reply read as a C client reads it: into one buffer, in as few reads
    // as the reply arrives in (the test client reads it part by part, which costs system calls
    // that the direct path does not pay).
    bool ThroughService()
    {
        Client.Send(tervo::CMD_DATA, tervo::TYPE_NORMAL, tervo::IO_NORMAL, 500, kCommand);
        const int fd = Client.CommandSocket();
        std::uint8_t buffer[512];
        std::size_t got = 0;
        std::size_t whole = tervo::kPacketHeaderSize;
        while (got < whole) {
            if (!testsupport::Readable(fd, 2000)) return false;
            const ssize_t read = recv(fd, buffer + got, sizeof buffer - got, 0);
            if (read <= 0) return false;
            got += static_cast<std::size_t>(read);
            if (got >= tervo::kPacketHeaderSize) {
                tervo::DataHeader header{};
                tervo::ReadDataHeader(buffer + tervo::kPreambleSize, tervo::kDataHeaderSize,
                                      header);
                whole = tervo::kPacketHeaderSize + header.DataSize;
                if (whole > sizeof buffer) return false;
            }
        }
        tervo::PacketPreamble preamble{};
        tervo::ReadPreamble(buffer, tervo::kPreambleSize, preamble);
        const std::string data(reinterpret_cast<const char*>(buffer) + tervo::kPacketHeaderSize,
                               whole - tervo::kPacketHeaderSize);
        return preamble.Error == 0 && data == kExpected;
    }

    bool Straight() { return TypeAndRead(Direct); }

    bool Typed() { return TypeAndRead(Text); }

    static bool TypeAndRead(int fd)
    {
        send(fd, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL);
        std::string reply;
        return ReadUntil(fd, reply, ":") && reply == kExpected;
    }
};

Road* g_road = nullptr;
Percentiles g_direct;
Percentiles g_service;
Percentiles g_text;

template <typename Step>
void RunRoundTrips(benchmark::State& state, Step step, Percentiles& out)
{
    if (g_road == nullptr || !g_road->Ready) {
        state.SkipWithError(g_road != nullptr ? g_road->Why.c_str() : "no road");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i)
        step();
    std::vector<double> samples;
    samples.reserve(kCommands);
    int failures = 0;
    const double cpuBefore = ProcessCpuUs();
    const double sleepsBefore = ProcessSleeps();
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!step()) ++failures;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    const double cpuUs = ProcessCpuUs() - cpuBefore;
    const double sleeps = ProcessSleeps() - sleepsBefore;
    out = Measure(samples);
    out.CpuPerCommandUs = samples.empty() ? 0 : cpuUs / static_cast<double>(samples.size());
    out.SleepsPerCommand = samples.empty() ? 0 : sleeps / static_cast<double>(samples.size());
    state.counters["cpu_us_per_command"] = out.CpuPerCommandUs;
    state.counters["sleeps_per_command"] = out.SleepsPerCommand;
    state.counters["p50_us"] = out.P50;
    state.counters["p99_us"] = out.P99;
    state.counters["failures"] = failures;
}

void BM_DirectToSimulator(benchmark::State& state)
{
    RunRoundTrips(
        state, [] { return g_road->Straight(); }, g_direct);
}

void BM_ThroughService(benchmark::State& state)
{
    RunRoundTrips(
        state, [] { return g_road->ThroughService(); }, g_service);
}

void BM_TextThroughService(benchmark::State& state)
{
    RunRoundTrips(
        state, [] { return g_road->Typed(); }, g_text);
}

BENCHMARK(BM_DirectToSimulator)
    ->Iterations(kCommands)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThroughService)->Iterations(kCommands)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextThroughService)
    ->Iterations(kCommands)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
                    "(target <= 3x); service CPU per command %.1f us, sleeps per command %.2f\n",
                    kCommands, g_direct.P50, g_direct.P99, g_service.P50, g_service.P99,
                    g_service.P50 / g_direct.P50, g_service.P99 / g_direct.P99,
                    g_service.CpuPerCommandUs - g_direct.CpuPerCommandUs,
                    g_service.SleepsPerCommand - g_direct.SleepsPerCommand);
        if (g_text.P50 > 0)
            std::printf(
                "TEXT session: p50 %.1f us p99 %.1f us; ratio p50 %.2fx, p99 %.2fx; service "
                "CPU per command %.1f us, sleeps per command %.2f\n",
                g_text.P50, g_text.P99, g_text.P50 / g_direct.P50, g_text.P99 / g_direct.P99,
                g_text.CpuPerCommandUs - g_direct.CpuPerCommandUs,
                g_text.SleepsPerCommand - g_direct.SleepsPerCommand);
    }
    std::fflush(stdout);
    return 0;
}
