#pragma once
// The device connection a session is attached to, looked up for one request: the session's
// connection string and the registry of device connections that holds it. The registry's calls
// keep the connection while they use it, and answer ERR_CLOSED when it has gone meanwhile.

#include "core/DeviceRecord.h"

class CClient;
class CDBConnection;

class AttachedConnection
{
public:
    explicit AttachedConnection(CClient& session);

    // True when the session is attached and the service's objects stand.
    explicit operator bool() const { return registry_ != nullptr; }
    // The session's connection string; empty when it is attached to none.
    const char* Name() const { return name_; }
    // The registry of device connections; only while true.
    CDBConnection& Registry() const { return *registry_; }

private:
    char name_[kConnectionStrSize] = {};
    CDBConnection* registry_ = nullptr;
};
