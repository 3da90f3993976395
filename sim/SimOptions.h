#pragma once
// The command line of tervo-sim.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Controller.h"
#include "sim/ControllerIdentity.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/SimBehaviour.h"

namespace ctlsim {

struct SimOptions {
    bool Help = false;
    bool Ethernet = false;
    EthernetConfig Eth;
    ControllerIdentity Identity = ControllerIdentity::Default();
    SimBehaviour Behaviour;
    std::string TranscriptPath;
    bool Search = true;           // answer the network search on the Ethernet address, as a real
                                  // controller always does ("--no-search": stay silent)
    bool SearchRequired = false;  // "--search": a search that cannot be answered is fatal
    std::string BootpInterface;   // get the Ethernet address by BOOTP on this interface
    std::string SerialPort;       // serial front end: "pty" or the tty of the controller's end
    std::string PciName;          // PCI front end: the card's name in the device-name folder
    std::uint64_t SampleTimeNs = kDefaultSampleTimeNs;  // TM at power-up ("--tm", microseconds)
    std::uint32_t LineRate = 0;  // serial front end: bytes paced at 10 bit times of this rate
};

// False with the reason when an option is unknown, lacks its value or has a bad one.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
// The --help text, one paragraph per option.
std::string SimUsage();

}  // namespace ctlsim
