#pragma once
// Commands a user types into the Terminal that the other tables leave out:
//   "LS" [n]      lists the stored program from line n (0 when left out), each line as
//                 "n text" ended by CR LF, then ':'; an empty program answers ':' alone
//   "TP" [AXES]   the positions of the model's axes (or of the letters given), comma-separated
//                 in the position format, then CR LF and ':'
//   "BX", "BZ"    long commands of the controller's own set-up: accepted
//   "BV", "BP"    burn commands beside "BN": accepted (a later table may give them a delay)

#include <memory>

#include "sim/CommandTable.h"
#include "sim/TransferStore.h"

namespace ctlsim {

void RegisterTerminalCommands(CommandTable& table, std::shared_ptr<TransferStore> store);

}  // namespace ctlsim
