/*
 * Derives the chatter text and status from the caller's turn number alone, keeping no state
 * between calls.
 */
#include "sim/TerminalChatter.h"

#include <iterator>

namespace ctlsim {

namespace {

constexpr std::uint8_t kChatterStatuses[] = {
    0xC0, 0xC8, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xE0, 0xE5, 0xF0, 0xF4, 0xFF,
};

}  // namespace

std::string ChatterMessage(std::size_t turn)
{
    return "chatter " + std::to_string(turn) + "\r\n";
}

std::uint8_t ChatterInterrupt(std::size_t turn)
{
    // Wraps after 19 entries: turn 18 gives 0xFF, turn 19 gives 0xC0 again.
    return kChatterStatuses[turn % std::size(kChatterStatuses)];
}

}  // namespace ctlsim
