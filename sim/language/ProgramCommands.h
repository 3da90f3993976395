#pragma once
// Running the stored program: "XQ" (from the start or a label), "HX" (halt) and "ST" (stop the
// program and every axis), and the operand "_XQ" (the line thread 0 runs, -1 when it does not).

#include <memory>
#include <string>

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterProgramCommands(CommandTable& table);

// Puts thread 0 at the start of the line of the code, with nothing to wait for and nothing to
// return to.
void StartProgram(ControllerState& state, std::shared_ptr<const ParsedProgram> code,
                  std::size_t line);
void StopProgram(ControllerState& state);

}  // namespace ctlsim
