#pragma once
// The socket basics every test peer of the service and the simulator needs: an IPv4 address
// from its dotted text, the address a socket is bound to, and a wait for readable input that
// cannot hang.

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace testsupport {

inline sockaddr_in Ipv4Address(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

inline sockaddr_in LocalAddress(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

inline std::uint16_t LocalPort(int fd)
{
    return ntohs(LocalAddress(fd).sin_port);
}

// True when fd has input (or its end) within timeoutMs.
inline bool Readable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace testsupport
