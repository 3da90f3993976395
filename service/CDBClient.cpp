#include "CDBClient.h"

void CDBClient::OnWatchDogTick()
{
    // No session is ever queued for deletion yet.
}
