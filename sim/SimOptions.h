#pragma once
// The command line of tervo-sim.

#include <string>
#include <vector>

#include "ControllerIdentity.h"
#include "EthernetFrontEnd.h"
#include "SimBehaviour.h"

namespace ctlsim {

struct SimOptions {
    bool Help = false;
    bool Ethernet = false;
    EthernetConfig Eth;
    ControllerIdentity Identity = ControllerIdentity::Default();
    SimBehaviour Behaviour;
    std::string TranscriptPath;
};

// False with the reason when an option is unknown, lacks its value or has a bad one.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
// The --help text, one paragraph per option.
std::string SimUsage();

}  // namespace ctlsim
