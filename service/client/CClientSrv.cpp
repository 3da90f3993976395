/*
 * Brings the client side's two loopback sockets up and down together with the thread that serves
 * each one. Starting opens the sockets first, so that each thread finds its socket ready; stopping
 * takes the reverse order, threads before sockets. ProcClientStart and ProcClientStop reach the
 * server through Services() and add the logging.
 */
#include "client/CClientSrv.h"

#include "client/CDBClient.h"
#include "client/ClientServices.h"
#include "client/ClientThreads.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "platform/Clock.h"

CClientSrv::CClientSrv()
{
    eventSocket_.SetLimitTo450(false);
}

CClientSrv::~CClientSrv()
{
    Stop();
}

TervoError CClientSrv::Start()
{
    // A socket that is already open is kept, so a Start that failed at the second socket can be
    // called again and goes on from there.
    if (!listener_.IsListening()) {
        const TervoError code = listener_.Listen(kLoopbackAddress, kClientServerPort);
        if (code != 0) return code;
    }
    if (!eventSocket_.IsSetUp()) {
        const TervoError code = eventSocket_.SetupServer(kLoopbackAddress, kEventListenerPort);
        if (code != 0) return code;
    }
    TervoError code = eventThread_.StartThread(ProcEventListener, this, true);
    if (code != 0) return code;
    code = listenerThread_.StartThread(ProcTcpListener, this, false);
    if (code != 0) return code;
    return 0;
}

TervoError CClientSrv::Stop()
{
    listenerThread_.StopRestartable(kThreadStopWaitMs);
    eventThread_.StopRestartable(kThreadStopWaitMs);
    listener_.Close();
    eventSocket_.Close();
    return 0;
}

TervoError ProcClientStart()
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcClientStart");
    ClientServices* services = Services();
    // Without services there is nothing to start, and the step counts as done.
    if (services == nullptr) return 0;
    const TervoError code = services->ClientServer().Start();
    if (code != 0) {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "ProcClientStart", "%s%i",
                 "Client Server failed to start due to ", code);
        return code;
    }
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcClientStart", "Client Server started");
    return 0;
}

TervoError ProcClientStop()
{
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcClientStop");
    if (ClientServices* services = Services(); services != nullptr) {
        services->ClientServer().Stop();
        // Only after the listener was stopped: the other way round, a connection accepted late
        // could join a registry already emptied.
        services->ClientRegistry().RemoveAllClients();
    }
    platform::SleepMs(kClientStopSettleMs);
    return 0;
}
