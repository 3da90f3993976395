#pragma once
// The client server's listening socket. It reuses the fields of its base: the socket,
// the port (in the peer port field) and the attached flag, which here means listening.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "net/CTcpCore.h"

constexpr std::uint16_t kClientServerPort = tervo::CLIENT_TCP_PORT;
constexpr int kListenBacklog = 5;
// Short, so that the listener thread sees its stop event within this time.
constexpr int kAcceptWaitMs = 250;

class CTcpSrvCore : public CTcpCore
{
public:
    CTcpSrvCore() = default;
    ~CTcpSrvCore() override = default;

    // Listens on address:port (port 0: the system chooses; Port() tells which).
    // -13 when already listening, -100 for an address that is not dotted IPv4 text,
    // -97 when the socket cannot be made or bound, -99 when it cannot listen.
    TervoError Listen(const char* address = kLoopbackAddress,
                      std::uint16_t port = kClientServerPort);
    // Waits up to kAcceptWaitMs for a connection and attaches it to target.
    // -14 when not listening, -100 without a target, -201 when nobody came.
    TervoError Accept(CTcpCore* target);
    void Close();

    bool IsListening() const { return IsAttached(); }
    int Port() const { return peerPort_; }
};
