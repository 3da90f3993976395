/*
 * Formats doubles as fixed-point text; the value and position variants differ only in which digits
 * and decimals they take from the state.
 */
#include "sim/language/NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace ctlsim {

std::string FormatNumber(double value, int digits, int decimals, bool dropLeadingZeros)
{
    char text[64];
    const double magnitude = std::fabs(value);
    const int width = dropLeadingZeros ? 0 : digits + (decimals > 0 ? decimals + 1 : 0);
    std::snprintf(text, sizeof text, "%0*.*f", width, decimals, magnitude);
    // Testing the rounded text as well as the value keeps -0.00001 with 4 decimals from answering
    // as minus zero: it gives " 0.0000".
    std::string sign =
        value < 0 && std::string(text).find_first_not_of("0.") != std::string::npos ? "-" : " ";
    return sign + text;
}

std::string FormatValue(const ControllerState& state, double value)
{
    return FormatNumber(value, state.ValueDigits, state.ValueDecimals, state.DropLeadingZeros);
}

std::string FormatPosition(const ControllerState& state, double value)
{
    return FormatNumber(value, state.PositionDigits, state.PositionDecimals,
                        state.DropLeadingZeros);
}

}  // namespace ctlsim
