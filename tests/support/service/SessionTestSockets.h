#pragma once
// Small socket helpers for the session tests: a connected TCP pair whose service side is a
// CTcpCore (the client side is the shared TcpPeer), and a UDP socket that receives event
// datagrams.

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
#include "support/TcpPeer.h"

namespace sessiontest {

// A descriptor closed with its owner.
class Fd
{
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
    return testsupport::LocalPort(fd.Get());
}

inline bool Readable(const Fd& fd, int timeoutMs)
{
    return testsupport::Readable(fd.Get(), timeoutMs);
}

// One datagram, or nothing within timeoutMs.
inline std::vector<std::uint8_t> ReceiveDatagram(const Fd& fd, int timeoutMs)
{
    if (!Readable(fd, timeoutMs)) return {};
    std::vector<std::uint8_t> buffer(2048);
    const ssize_t got = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

// Exactly n bytes from the stream as bytes, or fewer when it closes or stays quiet for timeoutMs.
inline std::vector<std::uint8_t> ReceiveExactly(testsupport::TcpPeer& peer, std::size_t n,
                                                int timeoutMs)
{
    const std::string got = peer.Read(n, timeoutMs);
    return std::vector<std::uint8_t>(got.begin(), got.end());
}

// A connected pair: the service side as a CTcpCore, the client side as the test's peer.
struct TcpPair {
    testsupport::TcpPeer Client;
    std::unique_ptr<CTcpCore> Service;
};

inline TcpPair MakeTcpPair()
{
    TcpPair pair;
    CTcpSrvCore listener;
    if (listener.Listen("127.0.0.1", 0) != 0) return pair;
    pair.Client = testsupport::TcpPeer("127.0.0.1", static_cast<std::uint16_t>(listener.Port()));
    pair.Service = std::make_unique<CTcpCore>();
    if (listener.Accept(pair.Service.get()) != 0) pair.Service.reset();
    return pair;
}

}  // namespace sessiontest
