#include "CDBConnection.h"

#include "CTervoLogger.h"
#include "ServiceNames.h"

namespace {
constexpr int kClientLabelSize = 1024;
}

TervoError CDBConnection::DisconnectAll(const RequesterInfo& requester)
{
    char label[kClientLabelSize];
    GetClientStr(requester, label, sizeof label);
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "CDBConnection::DisconnectAll",
             "Disconnect all device event received from %s", label);
    // No connection is registered yet, so there is no I/O thread to tell.
    return 0;
}

void CDBConnection::OnWatchDogTick()
{
    // No connection exists yet that could have ended.
}
