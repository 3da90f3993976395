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

// "--time-scale" and "--array-space" at most.
constexpr std::uint32_t kMaxTimeScale = 1000;
constexpr std::uint32_t kMaxArraySpace = 1000000;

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
    std::size_t ArraySpace = kDefaultArraySpace;  // elements all arrays together may hold
    std::string ProgramFile;                      // a program stored at start ("--program")
};

// Prepares a controller as the options say: behaviour, TM at power-up, array space and the
// program of --program (false with the reason when its file cannot be read).
bool ApplySimOptions(const SimOptions& options, Controller& controller, std::string& error);
// A program file as the controller stores it: each line ended by a carriage return alone.
std::string StoredProgramText(const std::string& fileBytes);

// False with the reason when an option is unknown, lacks its value or has a bad one.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
// The --help text, one paragraph per option.
std::string SimUsage();

}  // namespace ctlsim
