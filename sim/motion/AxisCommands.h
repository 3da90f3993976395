#pragma once
// The servo axes in statements: the settings each axis keeps ("KPA=6", "KP~a=K1", "KPA=?"),
// servo on and off ("SH", "MO"), moves ("JG", "PR", "IP", "BG", "ST", "AM", "DP"), the vector
// plane ("VM", "CR", "VS", "VA", "VD", "VE", "BGS"), the axis variables ('~a="X"') and the
// operands that read them ("_TPA", "_TEA", "_TTA", "_BGA", "_KPA", "_VAS", ...).

#include "sim/CommandTable.h"

namespace ctlsim {

void RegisterAxisCommands(CommandTable& table);

// The index of an axis letter ('A' is 0) that the model has; -1 otherwise.
int AxisIndex(const CommandContext& context, char letter);

// Every sample: the plane, then each axis of the model.
void StepAxes(ControllerState& state, const SimBehaviour& behaviour, int axes, double dt);
bool AnyAxisActive(const ControllerState& state, int axes);

}  // namespace ctlsim
