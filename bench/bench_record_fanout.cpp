// Data records at 1 kHz from the simulated controller, fanned out by the service to 16 attached
// and registered binary clients for 10 s. Prints the records the controller sent, the records
// each client received (target: none lost) and the CPU time of the service's threads.
//
// The simulator sends a record every n samples of its sample time TM (a sample lasts TM/1024 ms);
// its clock runs four times as fast as real time here, TM 409.6 makes "DR 10" a record every
// 4 ms of its clock, and a pacing thread lets it produce one record each real millisecond.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/BinaryClient.h"
#include "support/PrivateNetwork.h"

namespace {

// Simulator, service and clients all live in this one process, so the service's CPU time is found
// by exclusion: threads present before the service starts, plus the pacer and the receiver, are
// left out of the tick sums. Run sets everything up in that order, Measure takes its readings
// around the timed stretch and fills g_figures, and main prints them once the benchmark has
// finished. A setup failure skips the measurement, and the destructor still takes everything down.
constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr int kClients = 16;
constexpr int kRunSeconds = 10;
constexpr int kClockScale = 4;                      // simulator milliseconds per real millisecond
constexpr const char kSampleTime[] = "TM 409.6\r";  // 10 samples = 4 simulator ms = 1 real ms
constexpr const char kRecordsOn[] = "DR 10\r";
constexpr const char kRecordsOff[] = "DR 0\r";
constexpr int kDrainMs = 1000;

using Clock = std::chrono::steady_clock;

long ThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

std::set<long> TaskIds()
{
    std::set<long> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ids.insert(std::atol(entry->d_name));
    }
    closedir(tasks);
    return ids;
}

// User plus system time of one thread, in clock ticks; 0 when it has ended.
long TaskTicks(long id)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The thread name sits in parentheses and may itself hold spaces or ')', so the split starts
    // after the last ')'. In "42 (a b) S 1" that is index 7, and the text from index 9 begins with
    // "S".
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // With id and name cut off, the first field read is number 3 of the stat line; user time is
    // number 14 and system time number 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::atol(field.c_str());
        if (index == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// A thread missing from notService counts as the service's, so a helper thread must be in the set
// before the first reading.
std::map<long, long> ServiceTicks(const std::set<long>& notService)
{
    std::map<long, long> ticks;
    for (long id : TaskIds())
        if (notService.count(id) == 0) ticks[id] = TaskTicks(id);
    return ticks;
}

struct Figures {
    long Sent = 0;
    std::vector<long> Received;
    double ServiceCpuSeconds = 0;
    double Seconds = 0;
    bool Valid = false;
};

Figures g_figures;

class FanOut
{
public:
    explicit FanOut(benchmark::State& state) : state_(state) {}

    void Run()
    {
        const auto start = Clock::now();
        // Real time is cut to whole milliseconds before scaling, so this clock moves in steps of
        // 4: 250 ms real reads as 1000. One step equals the 10 samples of 0.4 ms between two
        // records.
        controller_ =
            std::make_unique<ctlsim::Controller>(ctlsim::ControllerIdentity::Default(), [start] {
                return static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                        .count() *
                    kClockScale);
            });
        ctlsim::EthernetConfig config;
        config.Address = kSimAddress;
        ethernet_ = std::make_unique<ctlsim::EthernetFrontEnd>(*controller_, config);
        std::string why;
        if (!ethernet_->Start(why)) return state_.SkipWithError(why.c_str());
        // Taken after the front end has started and before the service does, so that simulator
        // threads already running are excluded and the service's threads are not.
        notService_ = TaskIds();
        if (StartTervoService() != 0) return state_.SkipWithError("the service did not start");
        Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
        for (int i = 0; i < kClients; ++i) {
            clients_.push_back(std::make_unique<binclient::BinaryClient>());
            if (!clients_.back()->Open() || clients_.back()->Connect(kDevice).Error != 0)
                return state_.SkipWithError("a client could not attach to the simulator");
        }
        Measure();
    }

    // Also runs after an early return from Run, hence the joinable checks; after a full Measure
    // both threads are joined already. The threads must end before the clients go, because Receive
    // reads the clients' sockets.
    ~FanOut()
    {
        running_ = false;
        if (pacer_.joinable()) pacer_.join();
        if (receiver_.joinable()) receiver_.join();
        clients_.clear();
        StopTervoService();
        WaitForDeviceThreads(10000);
        if (ethernet_) ethernet_->Stop();
    }

private:
    void Measure()
    {
        // Sized before the receiver starts, since Receive increments the counts by index without a
        // lock; they are read here only after its join.
        received_.assign(kClients, 0);
        receiver_ = std::thread([this] { Receive(); });
        pacer_ = std::thread([this] { Pace(); });
        // Zero means the thread has not published its id yet. Going on sooner would leave that
        // thread's CPU time in the service's sum.
        while (pacerId_.load() == 0 || receiverId_.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        notService_.insert(pacerId_.load());
        notService_.insert(receiverId_.load());

        clients_[0]->Command(kSampleTime);
        const std::uint64_t before = controller_->RecordsSent();
        const std::map<long, long> ticksBefore = ServiceTicks(notService_);
        const auto start = Clock::now();
        clients_[0]->Command(kRecordsOn);
        std::this_thread::sleep_for(std::chrono::seconds(kRunSeconds));
        clients_[0]->Command(kRecordsOff);
        const auto end = Clock::now();
        const std::uint64_t after = controller_->RecordsSent();
        // Records still on their way when sending stops would otherwise count as lost. The second
        // tick reading follows the wait, so it includes the work of delivering them.
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
        const std::map<long, long> ticksAfter = ServiceTicks(notService_);
        running_ = false;
        receiver_.join();
        pacer_.join();

        long ticks = 0;
        for (const auto& [id, value] : ticksAfter) {
            // A thread born during the run has no earlier reading and counts from zero; one that
            // ended is absent from ticksAfter and adds nothing. One thread going from 12 to 20 and
            // a new one at 3 give 11 ticks.
            const auto was = ticksBefore.find(id);
            ticks += value - (was != ticksBefore.end() ? was->second : 0);
        }
        g_figures.Sent = static_cast<long>(after - before);
        g_figures.Received = received_;
        g_figures.ServiceCpuSeconds = static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
        g_figures.Seconds = std::chrono::duration<double>(end - start).count();
        g_figures.Valid = true;
        state_.counters["sent"] = static_cast<double>(g_figures.Sent);
        state_.counters["min_received"] =
            static_cast<double>(*std::min_element(received_.begin(), received_.end()));
        state_.counters["service_cpu_s"] = g_figures.ServiceCpuSeconds;
    }

    // One controller poll each real millisecond: one record each.
    void Pace()
    {
        pacerId_ = ThreadId();
        auto next = Clock::now();
        while (running_) {
            // Each deadline is set from the previous deadline, not from the wake-up, so delays do
            // not add up. After a 5 ms stall the overdue polls follow one another without
            // sleeping.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            controller_->Poll();
        }
    }

    void Receive()
    {
        receiverId_ = ThreadId();
        std::vector<pollfd> sockets;
        // Same order as clients_, so index i means the same client in sockets and in received_.
        for (const auto& client : clients_)
            sockets.push_back(pollfd{client->EventSocket(), POLLIN, 0});
        std::uint8_t datagram[tervo::kMaxEventDatagram];
        while (running_) {
            // The 100 ms limit lets the loop notice running_ turning false when no datagrams
            // arrive.
            if (poll(sockets.data(), sockets.size(), 100) <= 0) continue;
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                if ((sockets[i].revents & POLLIN) == 0) continue;
                // Empties the socket before moving on; MSG_DONTWAIT makes recv return -1 once
                // nothing is queued, instead of blocking the other clients' turn.
                for (;;) {
                    const ssize_t got =
                        recv(sockets[i].fd, datagram, sizeof datagram, MSG_DONTWAIT);
                    if (got <= 0) break;
                    tervo::EventPacket packet;
                    const std::uint8_t* data = nullptr;
                    if (tervo::ReadEventDatagram(datagram, static_cast<std::size_t>(got), packet,
                                                 data) &&
                        packet.Event == tervo::EVT_DATA_RECORD)
                        ++received_[i];
                }
            }
        }
    }

    benchmark::State& state_;
    std::unique_ptr<ctlsim::Controller> controller_;
    std::unique_ptr<ctlsim::EthernetFrontEnd> ethernet_;
    std::vector<std::unique_ptr<binclient::BinaryClient>> clients_;
    std::set<long> notService_;
    std::vector<long> received_;
    std::atomic<bool> running_{true};
    std::atomic<long> pacerId_{0};
    std::atomic<long> receiverId_{0};
    std::thread pacer_;
    std::thread receiver_;
};

void BM_RecordFanOut(benchmark::State& state)
{
    for (auto _ : state) {
        FanOut fanOut(state);
        fanOut.Run();
    }
}

BENCHMARK(BM_RecordFanOut)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why)) {
        std::printf("bench_record_fanout: skipped, needs a private network namespace: %s\n",
                    why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_figures.Valid) return 0;
    std::printf("data records over %.1f s: sent %ld (%.0f per s); received per client:",
                g_figures.Seconds, g_figures.Sent, g_figures.Sent / g_figures.Seconds);
    long lost = 0;
    for (long received : g_figures.Received) {
        std::printf(" %ld", received);
        // Clamped per client so that a surplus at one cannot hide a loss at another: with 10000
        // sent, 9990 received adds 10 and 10005 adds 0.
        lost += std::max(0L, g_figures.Sent - received);
    }
    std::printf("; lost in total %ld; service CPU %.2f s (%.0f%% of one core)\n", lost,
                g_figures.ServiceCpuSeconds,
                100.0 * g_figures.ServiceCpuSeconds / g_figures.Seconds);
    std::fflush(stdout);
    return 0;
}
