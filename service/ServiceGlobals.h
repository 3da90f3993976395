#pragma once
// The library's global objects, built in one place when the library is loaded and torn down
// when it is unloaded.
//
// They are built in this order: the watchdog's thread record, the BOOTP server, the client
// server, the client registry, the device connection registry and the logger. Teardown stops
// the watchdog first, because its ticks use the objects after it, and destroys the logger
// last, because every other object may still log while it goes; the rest go in the reverse
// order of construction.
//
// The client layer sees them through ClientServices, set while Globals() is.

#include <memory>

#include "client/CClientSrv.h"
#include "client/CDBClient.h"
#include "client/ClientServices.h"
#include "core/CTervoLogger.h"
#include "core/CThreadCore.h"
#include "device/CDBConnection.h"
#include "discovery/CBootpSrv.h"

class ServiceGlobals : public ClientServices
{
public:
    ServiceGlobals();
    ~ServiceGlobals() override;
    ServiceGlobals(const ServiceGlobals&) = delete;
    ServiceGlobals& operator=(const ServiceGlobals&) = delete;

    CThreadCore& Watchdog() { return *watchdog_; }
    CBootpSrv& BootpServer() override { return *bootp_; }
    CClientSrv& ClientServer() override { return *clientSrv_; }
    CDBClient& ClientRegistry() override { return *clients_; }
    CDBConnection& ConnectionRegistry() override { return *connections_; }
    CTervoLogger& Logger() { return *logger_; }

    // Tells every device connection to stop and waits (bounded) until their threads have
    // ended, so that none of them runs on inside objects about to be destroyed.
    void StopDeviceThreads();

private:
    std::unique_ptr<CThreadCore> watchdog_;
    std::unique_ptr<CBootpSrv> bootp_;
    std::unique_ptr<CClientSrv> clientSrv_;
    std::unique_ptr<CDBClient> clients_;
    std::unique_ptr<CDBConnection> connections_;
    std::unique_ptr<CTervoLogger> logger_;
};

// The library's instance; nullptr when the load was refused (or after unload). Its objects
// exist for as long as the library is loaded.
ServiceGlobals* Globals();
