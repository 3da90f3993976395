#pragma once
// Numbers as the controller answers them: a blank before a value that is not negative, the
// integer part (padded with zeros to its digits when leading zeros are kept) and the decimals
// of the format ("VF 10.4" gives " 12.0000", "-3.0000").

#include <string>

#include "sim/ControllerState.h"

namespace ctlsim {

std::string FormatNumber(double value, int digits, int decimals, bool dropLeadingZeros);
// With "VF" (variables, gains and most operands) or "PF" (positions).
std::string FormatValue(const ControllerState& state, double value);
std::string FormatPosition(const ControllerState& state, double value);

}  // namespace ctlsim
