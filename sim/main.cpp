// tervo-sim: one simulated controller on an Ethernet address, until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "Controller.h"
#include "EthernetFrontEnd.h"
#include "SimOptions.h"

namespace {

int WaitForStopSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only sigwait below ever takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ctlsim::SimOptions options;
    std::string error;
    if (!ctlsim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "tervo-sim: %s\n%s", error.c_str(), ctlsim::SimUsage().c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(ctlsim::SimUsage().c_str(), stdout);
        return 0;
    }
    if (!options.Ethernet) {
        std::fprintf(stderr, "tervo-sim: --eth is required\n%s", ctlsim::SimUsage().c_str());
        return 2;
    }

    ctlsim::Controller controller(options.Identity);
    controller.SetBehaviour(options.Behaviour);
    if (!options.TranscriptPath.empty() && !controller.Received().WriteTo(options.TranscriptPath)) {
        std::fprintf(stderr, "tervo-sim: cannot open transcript %s\n", options.TranscriptPath.c_str());
        return 1;
    }
    ctlsim::EthernetFrontEnd ethernet(controller, options.Eth);
    if (!ethernet.Start(error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        return 1;
    }
    if (ethernet.EventPortsFailed())
        std::fprintf(stderr, "tervo-sim: %zu event ports could not be bound\n", ethernet.EventPortsFailed());
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);

    WaitForStopSignal();
    ethernet.Stop();
    return 0;
}
