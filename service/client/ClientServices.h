#pragma once
// What the client layer uses of the service's objects: its own server and session registry,
// the registry of device connections and the BOOTP server. The root wiring builds them and
// sets the one receiver while they stand; the client layer knows only this interface, so that
// it never reaches up into the root.

class CBootpSrv;
class CClientSrv;
class CDBClient;
class CDBConnection;

class ClientServices
{
public:
    virtual ~ClientServices() = default;

    virtual CClientSrv& ClientServer() = 0;
    virtual CDBClient& ClientRegistry() = 0;
    virtual CDBConnection& ConnectionRegistry() = 0;
    virtual CBootpSrv& BootpServer() = 0;

protected:
    ClientServices() = default;
    ClientServices(const ClientServices&) = default;
    ClientServices& operator=(const ClientServices&) = default;
};

// The service's objects while the library is loaded; nullptr before, after the unload has
// begun, and when the load was refused.
ClientServices* Services();
void SetServices(ClientServices* services);
