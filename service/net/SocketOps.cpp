/*
 * Wraps the socket system calls for the IPv4 sockets of the service. Addresses stay in network
 * order inside in_addr, while ports are taken in host order and converted in MakeIpv4Address.
 * Failures come back as false, -1 or an invalid handle with the reason left in errno, which a
 * caller has to read before another call changes it; MapSocketError turns that number into a
 * result code. The send and receive loops restart calls that a signal interrupted.
 */
#include "net/SocketOps.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/ResultCodes.h"

namespace sockets {

// ETIMEDOUT, which SendStreamWithin also sets when its time runs out, becomes ERR_CLOSED here. A
// caller that wants to tell a stalled peer from a closed connection has to look at errno before
// mapping it.
TervoError MapSocketError(int systemError)
{
    switch (systemError) {
    case ENETDOWN:
        return tervo::ERR_NETWORK_SUBSYSTEM;
    case ENETRESET:
    case ECONNRESET:
    case ESHUTDOWN:
    case EPIPE:  // Linux's word for a send after the connection was shut down
    case ETIMEDOUT:
        return tervo::ERR_CLOSED;
    default:
        return tervo::ERR_SYSTEM;
    }
}

SocketHandle OpenSocket(int type)
{
    // The type may carry further flags such as SOCK_NONBLOCK. Setting close-on-exec in the same
    // call leaves no moment in which a child process started by another thread could inherit the
    // socket. A failure gives -1, which is kInvalidSocket, so the handle reports itself invalid.
    return SocketHandle(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
}

bool ParseIpv4(const char* text, in_addr& address)
{
    return text != nullptr && ::inet_pton(AF_INET, text, &address) == 1;
}

void FormatIpv4(const in_addr& address, char* out, std::size_t size)
{
    if (out == nullptr || size == 0) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    std::size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

sockaddr_in MakeIpv4Address(in_addr address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr = address;
    return result;
}

bool GetLocalAddress(int descriptor, sockaddr_in& address)
{
    socklen_t length = sizeof address;
    return ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET;
}

bool GetPeerAddress(int descriptor, sockaddr_in& address)
{
    socklen_t length = sizeof address;
    return ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET;
}

bool BindIpv4(int descriptor, const sockaddr_in& address)
{
    return ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

namespace {

bool SetIntOption(int descriptor, int level, int option, int value)
{
    return ::setsockopt(descriptor, level, option, &value, sizeof value) == 0;
}

}  // namespace

bool EnableBroadcast(int descriptor)
{
    return SetIntOption(descriptor, SOL_SOCKET, SO_BROADCAST, 1);
}

bool EnableReuseAddress(int descriptor)
{
    return SetIntOption(descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool EnableNoDelay(int descriptor)
{
    return SetIntOption(descriptor, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool SetSendBufferSize(int descriptor, int bytes)
{
    return SetIntOption(descriptor, SOL_SOCKET, SO_SNDBUF, bytes);
}

bool SetReceiveBufferSize(int descriptor, int bytes)
{
    // Linux doubles the requested value for its own bookkeeping and raises it to a minimum, so the
    // buffer in effect differs from bytes.
    return SetIntOption(descriptor, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetMulticastInterface(int descriptor, const in_addr& interfaceAddress)
{
    return ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress,
                        sizeof interfaceAddress) == 0;
}

bool BindToDevice(int descriptor, const char* deviceName)
{
    // An empty name has to be refused here: Linux takes it as a request to remove the device
    // binding and reports success, which would leave the socket open to all interfaces.
    if (deviceName == nullptr || deviceName[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    const std::size_t length = ::strnlen(deviceName, IFNAMSIZ);
    if (length >= IFNAMSIZ) {
        errno = EINVAL;
        return false;
    }
    return ::setsockopt(descriptor, SOL_SOCKET, SO_BINDTODEVICE, deviceName,
                        static_cast<socklen_t>(length + 1)) == 0;
}

int SendStream(int descriptor, const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    // A stream send may take only part of the data, so the loop goes on from the first byte not
    // yet taken.
    while (size > 0) {
        const ssize_t sent = ::send(descriptor, next, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (sent == 0) {  // no progress on a blocking stream: the connection is gone
            errno = EPIPE;
            return -1;
        }
        next += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return 0;
}

int SendStreamWithin(int descriptor, const void* data, std::size_t size, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole transfer, so small steps of progress do not extend it. With
    // timeoutMs 3000, a first poll that waits 1200 ms leaves at most 1800 ms for the next one. The
    // steady clock keeps changes of the system time out of this.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(descriptor, next, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            next += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0) {
            errno = EPIPE;
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // The peer's buffers are full: wait for room, but never past the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked only after a send found no room, so even a time-out of 0 gets one attempt. Part
        // of the data may already be on its way when this fails, and the caller is not told how
        // much.
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd entry{descriptor, POLLOUT, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return -1;
    }
    return 0;
}

int SendDatagram(int descriptor, const void* data, std::size_t size, const sockaddr_in& to)
{
    for (;;) {
        // A datagram is sent whole or not at all, so there is no remainder to send as in
        // SendStream.
        const ssize_t sent = ::sendto(descriptor, data, size, MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent >= 0) return 0;
        if (errno != EINTR) return -1;
    }
}

int ReceiveDatagram(int descriptor, void* buffer, std::size_t size, sockaddr_in* from)
{
    for (;;) {
        sockaddr_in sender{};
        // Set afresh for each attempt, because recvfrom takes the size of the address buffer from
        // it and writes the actual length back.
        socklen_t senderLength = sizeof sender;
        // MSG_TRUNC makes the call return the datagram's real length even when it did
        // not fit, so a cut datagram can be told from a whole one.
        const ssize_t received = ::recvfrom(descriptor, buffer, size, MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (from != nullptr) *from = sender;
        // With a 1024-byte buffer, a 1500-byte datagram returns 1500 and is refused. It has left
        // the queue by then, so the next call gets the following datagram, not the rest of this
        // one.
        if (static_cast<std::size_t>(received) > size) {
            errno = EMSGSIZE;
            return -1;
        }
        return static_cast<int>(received);
    }
}

}  // namespace sockets
