#pragma once
// Variables and arrays in statements: assignments and queries ("speed=100", "POS[2]=speed*2",
// "speed="), "DA" (deallocate), "LV" (list variables), "MG" of expressions (around the standard
// "MG"), and the reply formats "VF", "PF" and "LZ".

#include <string>
#include <vector>

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterVariableCommands(CommandTable& table);

// Splits at the commas outside quotes and brackets; each part trimmed of blanks.
std::vector<std::string> SplitArguments(const std::string& text);
std::string TrimBlanks(const std::string& text);

}  // namespace ctlsim
