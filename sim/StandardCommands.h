#pragma once
// The commands every simulated controller understands: those the service sends on its own
// (synchronising, echo, identity, serial number, handles, unsolicited output routing, data
// record layout and binary record, error text, reset) and those a connection page and the
// tools ask: "MG_BV" (axes), "MG_TM" and "TM" (sample time), "QP" (program limits).

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterStandardCommands(CommandTable& table);

// "DR <period>": a record every period samples, from the model's smallest period up to this.
constexpr int kMaxRecordPeriod = 65535;

}  // namespace ctlsim
