#pragma once
// What the Configuration tool needs of a controller beyond the other command families:
//   the parameter store     every item of our "utility.xml" whose commands no other family runs
//                           (ParameterStore); the simulator reads the very file the tool reads
//   "BA <axes>"             the brushless axes: exactly the letters given, "N" none, nothing
//                           leaves them as they are; "MG_BA<axis>" answers 1 or 0
//   "ID"                    the identification: several "name = value" lines; the remote-I/O
//                           model names its analog inputs' resolution and range
//   "BN", "BP", "BV"        the burns: ':' after the behaviour's burn time ("--burn-time")
//   "MG_VF", "MG_PF", "MG_LZ", "MG_EO"
//                           the number formats and the echo, as numbers ("10.4", 1, 0)

#include "sim/CommandTable.h"
#include "sim/ControllerIdentity.h"
#include "sim/SimModel.h"

namespace ctlsim {

// After every other family: the store takes only the items no handler answers yet.
void RegisterConfigCommands(CommandTable& table, const ControllerIdentity& identity,
                            const SimModel& model);

}  // namespace ctlsim
