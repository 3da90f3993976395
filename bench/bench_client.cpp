// The suite's client on the road to the simulated controller, in a private network namespace
// (the service's fixed ports):
//  - the round trip of a short command through CTervoClient::SendCommand beside the same command
//    on a raw binary socket to the service (target: the client adds at most 20 % at p50);
//  - data records at 1 kHz for 10 s to a client subscribed through RequestDataRecord and
//    ApplyDataRecord (target: none lost).
//
// The simulated controller's fastest record period is 10 samples (TM 1000: about 9.8 ms of its own
// clock); its clock runs ten times as fast as real time here, and a pacing thread lets it produce
// a record about every real millisecond.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "client/channel/CTervoClient.h"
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
constexpr int kClockScale = 10;    // simulator milliseconds per real millisecond
constexpr int kRecordPeriod = 10;  // samples: 10 x 1000/1024 simulator ms, about 1 real ms
constexpr int kRecordSeconds = 10;
constexpr int kDrainMs = 1000;
constexpr double kTargetRatio = 1.2;

using Clock = std::chrono::steady_clock;

// The service, the simulator, a raw binary client and the suite's client, all attached.
struct Road {
    const Clock::time_point Start = Clock::now();
    ctlsim::Controller Controller{
        ctlsim::ControllerIdentity::Default(), [this] {
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start)
                    .count() *
                kClockScale);
        }};
    std::unique_ptr<ctlsim::EthernetFrontEnd> Ethernet;
    binclient::BinaryClient Raw;
    CTervoClient Client;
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
        if (!Raw.Open() || Raw.Connect(kDevice).Error != 0) {
            Why = "the raw client could not attach to the simulator";
            return;
        }
        QString reply;
        if (Client.Connect(QStringLiteral("127.0.0.1"), tervo::CLIENT_TCP_PORT, reply) != 0 ||
            Client.OpenDevice(QString::fromLatin1(kDevice), reply) != 0) {
            Why = "the suite's client could not attach to the simulator";
            return;
        }
        Ready = true;
    }
    ~Road()
    {
        Client.Disconnect();
        StopTervoService();
        WaitForDeviceThreads(10000);
        Ethernet->Stop();
    }

    bool ThroughClient()
    {
        QByteArray reply;
        return Client.SendCommand(QByteArray(kCommand), reply) == 0 && reply == kExpected;
    }

    bool RawSocket()
    {
        const binclient::Reply reply = Raw.Command(kCommand, tervo::WAIT_DEFAULT);
        return reply.Error == 0 && reply.Data == kExpected;
    }
};

Road* g_road = nullptr;
Percentiles g_raw;
Percentiles g_client;
long g_recordsSent = 0;
long g_recordsReceived = 0;

// Raw and client round trips alternate, so both meet the same load on a shared machine.
void BM_RoundTrips(benchmark::State& state)
{
    if (g_road == nullptr || !g_road->Ready) {
        state.SkipWithError(g_road != nullptr ? g_road->Why.c_str() : "no road");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        g_road->RawSocket();
        g_road->ThroughClient();
    }
    std::vector<double> raw;
    std::vector<double> client;
    raw.reserve(kCommands);
    client.reserve(kCommands);
    int failures = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!g_road->RawSocket()) ++failures;
        const auto middle = Clock::now();
        if (!g_road->ThroughClient()) ++failures;
        const auto end = Clock::now();
        raw.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        client.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    g_raw = Measure(raw);
    g_client = Measure(client);
    state.counters["raw_p50_us"] = g_raw.P50;
    state.counters["client_p50_us"] = g_client.P50;
    state.counters["failures"] = failures;
}

void BM_ClientDataRecords(benchmark::State& state)
{
    if (g_road == nullptr || !g_road->Ready) {
        state.SkipWithError(g_road != nullptr ? g_road->Why.c_str() : "no road");
        return;
    }
    Road& road = *g_road;
    std::atomic<long> received{0};
    const QMetaObject::Connection counting =
        QObject::connect(&road.Client, &CTervoClient::EventDataRecord,
                         [&received](TervoId, QByteArray) { ++received; });
    std::atomic<bool> pacing{true};
    std::thread pacer([&] {
        auto next = Clock::now();
        while (pacing) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            road.Controller.Poll();
        }
    });
    for (auto _ : state) {
        const std::uint64_t before = road.Controller.RecordsSent();
        QByteArray reply;
        const int id = road.Client.RequestDataRecord(QStringLiteral("DR %1\r").arg(kRecordPeriod),
                                                     kRecordPeriod, 0);
        road.Client.ApplyDataRecord(reply);
        std::this_thread::sleep_for(std::chrono::seconds(kRecordSeconds));
        road.Client.RequestDataRecord(QString(), 0, id);
        road.Client.ApplyDataRecord(reply);
        const std::uint64_t after = road.Controller.RecordsSent();
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
        g_recordsSent = static_cast<long>(after - before);
        g_recordsReceived = received;
    }
    pacing = false;
    pacer.join();
    QObject::disconnect(counting);
    state.counters["sent"] = static_cast<double>(g_recordsSent);
    state.counters["received"] = static_cast<double>(g_recordsReceived);
}

BENCHMARK(BM_RoundTrips)->Iterations(kCommands)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientDataRecords)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why)) {
        std::printf("bench_client: skipped, needs a private network namespace: %s\n", why.c_str());
        return 0;
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Road road;
        g_road = &road;
        benchmark::RunSpecifiedBenchmarks();
        g_road = nullptr;
    }
    benchmark::Shutdown();
    if (g_raw.P50 > 0) {
        std::printf(
            "round trip of %d commands: raw socket to the service p50 %.1f us p99 %.1f us; "
            "CTervoClient::SendCommand p50 %.1f us p99 %.1f us; ratio p50 %.2fx (target <= %.1fx)\n",
            kCommands, g_raw.P50, g_raw.P99, g_client.P50, g_client.P99, g_client.P50 / g_raw.P50,
            kTargetRatio);
    }
    std::printf(
        "data records over %d s: controller sent %ld, client received %ld (target: none lost)\n",
        kRecordSeconds, g_recordsSent, g_recordsReceived);
    std::fflush(stdout);
    return 0;
}
