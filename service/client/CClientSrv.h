#pragma once
// The client server: the TCP listener on 127.0.0.1:8000, the event socket on 127.0.0.1:8002
// and the records of their two threads. Every event datagram of the service leaves from the
// event socket. Both sockets are bound to the loopback address: the service's clients are
// local by definition, and a controller must not be commandable from the network.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/CThreadCore.h"
#include "net/CTcpSrvCore.h"
#include "net/CUdpSrvCore.h"

// Pause at the end of the stop step, giving the stopped sessions a moment to leave.
constexpr std::uint32_t kClientStopSettleMs = 100;
constexpr std::uint16_t kEventListenerPort = tervo::CLIENT_EVENT_PORT;

class CClientSrv
{
public:
    // Lifts the event socket's 450-byte limit: events may use a whole datagram.
    CClientSrv();
    ~CClientSrv();
    CClientSrv(const CClientSrv&) = delete;
    CClientSrv& operator=(const CClientSrv&) = delete;

    // Opens what is not open yet (TCP 8000, UDP 8002), then starts the event listener and the
    // TCP listener. The first failure is returned at once; what was done before it stays done.
    TervoError Start();
    // Stops the TCP listener thread, then the event listener thread (bounded waits), then
    // closes both sockets. 0.
    TervoError Stop();

    CTcpSrvCore& Listener() { return listener_; }
    CUdpSrvCore& EventSocket() { return eventSocket_; }
    CThreadCore& ListenerThread() { return listenerThread_; }
    CThreadCore& EventThread() { return eventThread_; }

private:
    CTcpSrvCore listener_;
    CUdpSrvCore eventSocket_;
    CThreadCore listenerThread_;
    CThreadCore eventThread_;
};

// Start step of the client side, run by the service's start: CClientSrv::Start.
TervoError ProcClientStart();
// Stop step of the client side, run by the service's stop: the listeners, then every session.
// Always 0.
TervoError ProcClientStop();
