#pragma once
// Small socket helpers for the session tests: a connected TCP pair whose service side is a
// CTcpCore, a client TCP connection, and a UDP socket that receives event datagrams.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/CTcpCore.h"
#include "net/CTcpSrvCore.h"
#include "support/LoopbackSockets.h"

namespace sessiontest {

// A descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

using testsupport::Ipv4Address;

// A TCP connection to ip:port; invalid when the connect fails.
inline Fd ConnectTcp(const char* ip, std::uint16_t port)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Ipv4Address(ip, port);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Fd();
    return fd;
}

// A UDP socket bound to ip on a port the system chooses.
inline Fd BindUdp(const char* ip = "127.0.0.1")
{
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Ipv4Address(ip, 0);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Fd();
    return fd;
}

inline std::uint16_t LocalPort(const Fd& fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

inline bool Readable(const Fd& fd, int timeoutMs) { return testsupport::Readable(fd.Get(), timeoutMs); }

// One datagram, or nothing within timeoutMs.
inline std::vector<std::uint8_t> ReceiveDatagram(const Fd& fd, int timeoutMs)
{
    if (!Readable(fd, timeoutMs)) return {};
    std::vector<std::uint8_t> buffer(2048);
    const ssize_t got = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

// Exactly n bytes from a stream, or fewer when it closes or stays quiet for timeoutMs.
inline std::vector<std::uint8_t> ReceiveExactly(const Fd& fd, std::size_t n, int timeoutMs)
{
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    while (out.size() < n && Readable(fd, timeoutMs)) {
        const std::size_t want = std::min(sizeof buffer, n - out.size());
        const ssize_t got = ::recv(fd.Get(), buffer, want, 0);
        if (got <= 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// True when the peer closed the stream within timeoutMs (bytes before the close are skipped).
inline bool SeesClose(const Fd& fd, int timeoutMs)
{
    std::uint8_t buffer[4096];
    while (Readable(fd, timeoutMs)) {
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (got <= 0) return true;
    }
    return false;
}

// A connected pair: the service side as a CTcpCore, the client side as a plain descriptor.
struct TcpPair {
    Fd Client;
    std::unique_ptr<CTcpCore> Service;
};

inline TcpPair MakeTcpPair()
{
    TcpPair pair;
    CTcpSrvCore listener;
    if (listener.Listen("127.0.0.1", 0) != 0) return pair;
    pair.Client = ConnectTcp("127.0.0.1", static_cast<std::uint16_t>(listener.Port()));
    pair.Service = std::make_unique<CTcpCore>();
    if (listener.Accept(pair.Service.get()) != 0) pair.Service.reset();
    return pair;
}

}  // namespace sessiontest
