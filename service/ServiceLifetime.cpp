#include "ServiceLifetime.h"

#include <atomic>

#include "client/CClientSrv.h"
#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"
#include "platform/Clock.h"
#include "ServiceGlobals.h"

// The device layer times a keep-alive period by the watchdog's tick.
static_assert(kKeepAlivePeriodMs == kKeepAliveTicks * kWatchdogPeriodMs,
              "the keep-alive period is kKeepAliveTicks watchdog periods");

namespace {

// Set from a start to the next stop, so that a second start does not start everything again
// on the same records. Start and stop come one at a time from the host.
std::atomic<bool> g_running{false};
std::atomic<std::uint32_t> g_stopPauseMs{kStopPauseMs};

void StartWatchdog(ServiceGlobals& globals)
{
    CThreadCore& watchdog = globals.Watchdog();
    TervoError code = watchdog.StartThread(ProcSrvWatchdog, &globals, false);
    // A thread the system could not create leaves the handle empty; the zero wait shows it.
    if (code == 0 && watchdog.Thread().Wait(0) == platform::WaitResult::Timeout) {
        TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "StartTervoService", "Watchdog Process started");
    } else {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "StartTervoService", "%s%i",
                 "Watchdog Process failed to start due to ", code);
    }
}

void StopWatchdog(ServiceGlobals& globals)
{
    // The stop event is kept, so that a later start can use the record again.
    TervoError code = globals.Watchdog().StopRestartable(kThreadStopWaitMs);
    if (code == 0) {
        TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "StopTervoService", "Watchdog Process stopped");
    } else {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "StopTervoService", "%s%i",
                 "Watchdog forced to stop due to ", code);
    }
}

// One pass of the periodic clean-up, in its fixed order.
void RunWatchdogTicks(ServiceGlobals& globals)
{
    globals.BootpServer().OnWatchdogTick();
    globals.ConnectionRegistry().OnWatchDogTick();
    globals.ClientRegistry().OnWatchDogTick();
    globals.Logger().OnWatchDogTick();
}

}  // namespace

void SetStopPauseMs(std::uint32_t milliseconds)
{
    g_stopPauseMs = milliseconds;
}

TervoError StartService(ServiceGlobals& globals)
{
    // The log may be named after the library was loaded; a later start still opens it.
    globals.Logger().OpenFromEnvironment();
    // BSD sockets need no start-up of their own.
    TervoLogEntry(ID_SERVER_SYSTEM, "StartTervoService");
    if (g_running.exchange(true)) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "StartTervoService",
                 "Service is already running; start ignored");
        return 0;
    }
    ProcControllerStart();
    ProcClientStart();  // its failures are logged where they happen
    StartWatchdog(globals);
    return 0;
}

TervoError StopService(ServiceGlobals& globals)
{
    TervoLogEntry(ID_SERVER_SYSTEM, "StopTervoService");
    ProcClientStop();
    ProcControllerStop(globals);
    platform::SleepMs(g_stopPauseMs.load());
    StopWatchdog(globals);
    g_running = false;
    // BSD sockets need no clean-up of their own.
    return 0;
}

TervoError ProcSrvWatchdog(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* globals = static_cast<ServiceGlobals*>(block->Argument);
    block.reset();
    TervoLogEntry(ID_WATCHDOG, "ProcSrvWatchdog");
    TervoLog(LOG_INFO, ID_WATCHDOG, "ProcSrvWatchdog", "Server watchdog started");

    while (core->StopEvent().Wait(kWatchdogPeriodMs) == platform::WaitResult::Timeout) {
        RunWatchdogTicks(*globals);
    }

    core->StopEvent().Set();
    const TervoError result = 0;
    TervoLog(LOG_TRACE, ID_WATCHDOG, "ProcSrvWatchdog", "%s%i", "Exit with ", result);
    return result;
}

TervoError ProcControllerStart()
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcControllerStart");
    return 0;
}

TervoError ProcControllerStop(ServiceGlobals& globals)
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcControllerStop");
    RequesterInfo requester;
    requester.Id = NULL_ID;
    globals.ConnectionRegistry().DisconnectAll(requester);
    return 0;
}
