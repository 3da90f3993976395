#pragma once
// The registry of device connections. For now it only takes part in the service's lifetime;
// the connections, their I/O threads and the keep-alive are filled in by later work.

#include "RequesterInfo.h"
#include "TervoTypes.h"

class CDBConnection {
public:
    // Tells every device connection's I/O thread to stop, without waiting for them. 0.
    TervoError DisconnectAll(const RequesterInfo& requester);
    // Watchdog step (once a second): deletes connections whose I/O thread has ended.
    void OnWatchDogTick();
};
