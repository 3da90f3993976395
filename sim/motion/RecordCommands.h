#pragma once
// Recording in controller time: "RA" (the arrays), "RD" (the operands), "RC k,n" (start),
// "RC0" (stop), "RC?" and the operands "_RC" and "_RD" (recording, index of the next value).

#include <cstdint>

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterRecordCommands(CommandTable& table);

// Takes the values due at this sample into their arrays.
void TakeRecording(CommandContext& context, std::uint64_t sample);

}  // namespace ctlsim
