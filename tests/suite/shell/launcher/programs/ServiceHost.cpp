// The real service and the simulated controller on 127.0.0.2 in a process of their own, for
// the launcher's tests in a private network namespace: the suite reaches them only through
// their ports, as it reaches the tray program's service. Prints "ready" once both listen, runs
// until SIGTERM or SIGINT.

#include "integration/ServiceFixture.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main()
{
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    ctlsim::RaiseDescriptorLimit(simservice::kDescriptorLimit);
    ctlsim::Controller controller;
    ctlsim::EthernetConfig config;
    config.Address = simservice::kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(controller, config);
    std::string error;
    if (!ethernet.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    if (StartTervoService() != 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_stop)
        pause();
    StopTervoService();
    WaitForDeviceThreads(simservice::kDeviceThreadsEndMs);
    ethernet.Stop();
    return 0;
}
