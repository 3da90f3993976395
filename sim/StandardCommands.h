#pragma once
// The commands every simulated controller understands: those the service sends on its own
// (synchronising, echo, identity, serial number, handles, unsolicited output routing, data
// record layout and binary record, error text, reset).

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterStandardCommands(CommandTable& table);

// Milliseconds between data records for "DR <period>": 2 to the power of the period.
constexpr int kMinRecordPeriod = 2;
constexpr int kMaxRecordPeriod = 16;
std::uint32_t RecordIntervalMs(int period);

}  // namespace ctlsim
