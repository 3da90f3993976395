#pragma once
// The plain peer of the service's TCP sockets in their tests: a connection to a port on
// 127.0.0.1, and the address a socket is bound to.

#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>

#include "net/SocketHandle.h"
#include "support/LoopbackSockets.h"

namespace tcppeer {

// A connection to 127.0.0.1:port; invalid when the connect fails.
inline sockets::SocketHandle ConnectTo(int port)
{
    sockets::SocketHandle peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = testsupport::Ipv4Address("127.0.0.1", static_cast<std::uint16_t>(port));
    if (::connect(peer.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return sockets::SocketHandle();
    return peer;
}

inline sockaddr_in LocalAddress(int descriptor)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

inline int LocalPort(int descriptor) { return ntohs(LocalAddress(descriptor).sin_port); }

}  // namespace tcppeer
