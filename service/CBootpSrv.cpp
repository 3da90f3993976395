#include "CBootpSrv.h"

void CBootpSrv::OnWatchdogTick()
{
    // No requests are kept yet, so none can grow stale.
}
