#pragma once
// A test's listening TCP socket, for the controller side of a link that the service opens:
// it takes the connections one at a time, each as a TcpPeer.

#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSockets.h"
#include "support/TcpPeer.h"

namespace testsupport {

class TcpListener
{
public:
    // Listens on ip:port (port 0: one the system chooses); not Listening() when that fails.
    TcpListener(const char* ip, std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address = Ipv4Address(ip, port);
        listening_ =
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, kBacklog) == 0;
    }
    ~TcpListener() { ::close(fd_); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool Listening() const { return listening_; }
    std::uint16_t Port() const { return LocalPort(fd_); }
    // The next connection within timeoutMs; not Connected() when none came.
    TcpPeer Accept(int timeoutMs)
    {
        if (!listening_ || !Readable(fd_, timeoutMs)) return TcpPeer();
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0 ? TcpPeer(peer) : TcpPeer();
    }

private:
    static constexpr int kBacklog = 4;

    int fd_ = -1;
    bool listening_ = false;
};

}  // namespace testsupport
