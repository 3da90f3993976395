#pragma once
// The service's start and stop sequences behind the two exports, the watchdog that drives all
// periodic clean-up, and the device side's start and stop steps.

#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "core/CThreadCore.h"

// Period of the watchdog's ticks (plus the time the ticks take).
constexpr std::uint32_t kWatchdogPeriodMs = 1000;
// Pause in the stop sequence that gives the device I/O threads time to leave their controllers.
constexpr std::uint32_t kStopPauseMs = 3000;
// For tests, whose few device threads end at once: the pause of the next stops (kStopPauseMs
// until changed). Every test that stops the service would otherwise pay the full pause.
void SetStopPauseMs(std::uint32_t milliseconds);

class ServiceGlobals;

// Start sequence: device side, client side, then the watchdog. A start while the service runs
// is ignored (and logged). Always 0.
TervoError StartService(ServiceGlobals& globals);
// Stop sequence: client side, device side, the pause, then the watchdog. Safe when already
// stopped; the service can be started again afterwards. Always 0.
TervoError StopService(ServiceGlobals& globals);

// The watchdog thread; its argument is the ServiceGlobals whose objects it ticks.
TervoError ProcSrvWatchdog(std::unique_ptr<ThreadStartBlock> block);

// The device side's start step: nothing to start. 0.
TervoError ProcControllerStart();
// The device side's stop step: tells every device connection to stop. 0.
TervoError ProcControllerStop(ServiceGlobals& globals);
