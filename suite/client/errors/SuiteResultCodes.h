#pragma once
// Result codes that only the suite produces (the shared numbers are in ResultCodes.h).

#include "common/TervoTypes.h"

// A reply packet started with a marker the channel does not know.
constexpr TervoError kErrorBadMarker = -592;
// No reply came within the call's time-out.
constexpr TervoError kErrorNoReplyInTime = -596;
// The program compressor failed.
constexpr TervoError kErrorCompressFailed = -620;
