#include "CClientSrv.h"

#include "CTervoLogger.h"
#include "Clock.h"
#include "ServiceNames.h"

TervoError ProcClientStart()
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcClientStart");
    // The listeners are not there yet: nothing to open or start.
    return 0;
}

TervoError ProcClientStop()
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcClientStop");
    // The listeners and sessions are not there yet: nothing to stop before the pause.
    platform::SleepMs(kClientStopSettleMs);
    return 0;
}
