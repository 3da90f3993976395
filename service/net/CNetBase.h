#pragma once
// Base of the service's socket family. The object owns its descriptor and closes it
// when it goes; WaitForReadable (SocketWait.h) waits on the descriptors of any mix of
// family members.

#include "common/TervoTypes.h"
#include "net/SocketHandle.h"

// The service's listeners bind here: its clients are local by definition, and a
// controller must not be commandable from the network.
constexpr char kLoopbackAddress[] = "127.0.0.1";

class CNetBase
{
public:
    CNetBase() = default;
    virtual ~CNetBase() = default;
    CNetBase(const CNetBase&) = delete;
    CNetBase& operator=(const CNetBase&) = delete;

    // A stream sends all bytes and ignores the address; a datagram socket sends one
    // datagram to address:port (no address: the limited broadcast).
    virtual TervoError Send(const void* data, int size, const char* address, int port) = 0;
    // Waits up to timeoutMs for data, then returns the byte count or a failure. The
    // sender's dotted address (cut to addressSize - 1, terminated) and port are copied
    // when asked for.
    virtual TervoError Recv(void* out, int size, int timeoutMs, char* address, int addressSize,
                            int* port) = 0;

    int Socket() const { return socket_.Get(); }
    bool HasSocket() const { return socket_.IsValid(); }

protected:
    sockets::SocketHandle socket_;  // invalid when none
};
