#pragma once
// What "--chatter" sends: a numbered message line and an interrupt status that walks through
// the statuses a controller raises (limit switch, position error, motion complete per axis and
// for all, watchdog, program stopped, digital input, user interrupts), one of each per turn.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ctlsim {

std::string ChatterMessage(std::size_t turn);
std::uint8_t ChatterInterrupt(std::size_t turn);

}  // namespace ctlsim
