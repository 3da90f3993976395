#pragma once
// The transfer commands of a simulated controller:
//   "UL"          upload: the stored program, each line ended by CR LF, then Ctrl-Z and ':'
//   "DL"          download: silent; the following lines (each ended by CR) are the program
//                 (lines beyond the model's maxProgCol characters or maxProgLine lines are refused),
//                 up to a backslash at the start of a line, which is answered with ':' (or '?'
//                 when a line was refused; the program is then left as it was)
//   "DM"          defines arrays: DM A[10],B[5]
//   "LA"          lists the arrays, one " NAME[SIZE]" line each
//   "QU"          array upload: QU A[],first,last,1 (last may be left out) answers the values
//                 separated by ", ", then CR LF and ':'
//   "QD"          array download: QD A[] is silent; the values that follow, separated by ',',
//                 are stored from the first element on, up to a backslash, answered with ':';
//                 values are numbers (or '$' and hex digits), kept in the fixed form "1.5000",
//                 and a value that is no number refuses the whole download with '?'
//   "ST"          stop the program (answered ':'; lives with the standard commands)
//   0x12 0x13     master reset: like "RS", and the program and the arrays are cleared
// During a download the first refused line (too long, one line too many, or holding the text
// the behaviour refuses) is answered with '?' at once, as the controller does; the rest is
// ignored up to the backslash. The service counts such an answer as the controller objecting
// to the block.

#include <memory>

#include "sim/CommandTable.h"
#include "sim/TransferStore.h"

namespace ctlsim {

void RegisterTransferCommands(CommandTable& table, std::shared_ptr<TransferStore> store);

}  // namespace ctlsim
