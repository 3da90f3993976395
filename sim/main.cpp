// tervo-sim: one simulated controller on an Ethernet address (given, or got by BOOTP),
// until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "sim/BootpClient.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/PciFrontEnd.h"
#include "sim/SearchResponder.h"
#include "sim/SerialFrontEnd.h"
#include "sim/SimOptions.h"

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

// Takes a pending SIGINT or SIGTERM without waiting; true when there was one.
bool StopSignalPending()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    timespec now{};
    return sigtimedwait(&signals, nullptr, &now) > 0;
}

// Gets the Ethernet address by BOOTP and puts it on the interface.
bool GetAddressByBootp(ctlsim::SimOptions& options, std::string& error)
{
    ctlsim::BootpClient client(options.Identity, options.BootpInterface);
    in_addr offered{};
    if (!client.Obtain(offered, StopSignalPending, error) || !client.TakeAddress(offered, error))
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &offered, text, sizeof text);
    options.Eth.Address = text;
    std::fprintf(stderr, "tervo-sim: BOOTP gave %s\n", text);
    return true;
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
    const bool onEthernet = options.Ethernet || !options.BootpInterface.empty();
    if (!onEthernet && options.SerialPort.empty() && options.PciName.empty()) {
        std::fprintf(stderr, "tervo-sim: --eth, --bootp, --serial-port or --pci is required\n%s",
                     ctlsim::SimUsage().c_str());
        return 2;
    }

    ctlsim::Controller controller(options.Identity);
    if (!ApplySimOptions(options, controller, error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options.TranscriptPath.empty() && !controller.Received().WriteTo(options.TranscriptPath)) {
        std::fprintf(stderr, "tervo-sim: cannot open transcript %s\n",
                     options.TranscriptPath.c_str());
        return 1;
    }
    if (!options.BootpInterface.empty() && !GetAddressByBootp(options, error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        return 1;
    }
    ctlsim::EthernetFrontEnd ethernet(controller, options.Eth);
    if (onEthernet && !ethernet.Start(error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        return 1;
    }
    ctlsim::SearchResponder responder(controller, options.Eth.Address);
    if (onEthernet && options.Search && !responder.Start(error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        if (options.SearchRequired) return 1;
    }
    // A controller talks through one front end at a time: the serial line and the card each
    // get a controller of the same identity and behaviour.
    ctlsim::Controller serialController(options.Identity);
    ApplySimOptions(options, serialController, error);
    ctlsim::SerialFrontEnd serial(serialController, options.SerialPort);
    serial.SetLineRate(options.LineRate);
    if (!options.SerialPort.empty()) {
        if (!serial.Start(error)) {
            std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stdout, "serial %s\n", serial.PortPath().c_str());
    }
    ctlsim::Controller pciController(options.Identity);
    ApplySimOptions(options, pciController, error);
    ctlsim::PciFrontEnd pci(pciController, ctlsim::PciFrontEnd::SocketPathFor(options.PciName));
    if (!options.PciName.empty() && !pci.Start(error)) {
        std::fprintf(stderr, "tervo-sim: %s\n", error.c_str());
        return 1;
    }
    // The serial and PCI controllers record into the same transcript, once their front ends
    // have set them up: what they received before is not the service's.
    for (ctlsim::Controller* other : {&serialController, &pciController}) {
        if (!options.TranscriptPath.empty() && !other->Received().WriteTo(options.TranscriptPath)) {
            std::fprintf(stderr, "tervo-sim: cannot open transcript %s\n",
                         options.TranscriptPath.c_str());
            return 1;
        }
    }
    if (ethernet.EventPortsFailed())
        std::fprintf(stderr, "tervo-sim: %zu event ports could not be bound\n",
                     ethernet.EventPortsFailed());
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);

    WaitForStopSignal();
    pci.Stop();
    serial.Stop();
    responder.Stop();
    ethernet.Stop();
    // For a run that compares what was sent with what a client took.
    std::printf("records sent: %llu\n", static_cast<unsigned long long>(controller.RecordsSent()));
    return 0;
}
