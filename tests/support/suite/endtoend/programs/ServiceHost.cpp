// test-service-host: the real service, and the simulated controller on 127.0.0.2, in a process
// of their own, for the suite's end-to-end tests in a private network namespace: the suite reaches
// them only through their ports, as it reaches the tray program's service. Prints "ready" once
// both listen, runs until SIGTERM or SIGINT.
//
//   test-service-host [--no-simulator]
//
// --no-simulator: the service only; the test runs its own simulator on 127.0.0.2.
// The service stops with the tests' short pause: the few device threads of a test end at once.

#include "support/service/ServiceFixture.h"
#include "support/service/ShortStopPause.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so that only the sigwait below takes them: a stop that
    // comes at any moment is never lost.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const bool withSimulator = !(argc > 1 && std::strcmp(argv[1], "--no-simulator") == 0);
    ctlsim::RaiseDescriptorLimit(simservice::kDescriptorLimit);
    ctlsim::Controller controller;
    ctlsim::EthernetConfig config;
    config.Address = simservice::kSimAddress;
    std::unique_ptr<ctlsim::EthernetFrontEnd> ethernet;
    if (withSimulator) {
        ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(controller, config);
        std::string error;
        if (!ethernet->Start(error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
    }
    testsupport::ShortenStopPause();
    if (StartTervoService() != 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    std::printf("ready\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    StopTervoService();
    WaitForDeviceThreads(simservice::kDeviceThreadsEndMs);
    if (ethernet) ethernet->Stop();
    return 0;
}
