#pragma once
// What a device connection's I/O thread tells the connection registry as it ends: its
// connection leaves the registry, to be deleted once the thread is gone. The registry receives
// it; the I/O thread knows only this interface, so that the device layer never reaches the
// service's globals.

#include "common/TervoTypes.h"
#include "core/DeviceRecord.h"

class ConnectionRemoval
{
public:
    virtual ~ConnectionRemoval() = default;

    // Moves the device's connection out of the registry, for deletion. 0.
    virtual TervoError RemoveConnection(const DeviceRecord& record) = 0;

protected:
    ConnectionRemoval() = default;
    ConnectionRemoval(const ConnectionRemoval&) = default;
    ConnectionRemoval& operator=(const ConnectionRemoval&) = default;
};

// The receiver (the connection registry) while the service's objects stand; nullptr before
// and after, so that an I/O thread still ending at unload finds no registry to report to.
ConnectionRemoval* ConnectionRemover();
void SetConnectionRemover(ConnectionRemoval* receiver);
