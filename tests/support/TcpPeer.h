#pragma once
// The one TCP peer of the tests: a client of the service's port 8000 or of a simulated
// controller, the test's side of a connection to one of the service's sockets, or the
// controller's side of a connection the service opened (from TcpListener). It owns its socket,
// sends whole texts and reads with time limits (StreamInput).

#include <cstdint>
#include <string>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSockets.h"
#include "support/StreamInput.h"

namespace testsupport {

class TcpPeer : public StreamInput
{
public:
    // No connection.
    TcpPeer() = default;
    // A connection to ip:port; not Connected() when it is refused. A receive buffer size
    // above 0 is set before the connect, so the window offered to the other side is small
    // from the start (a client that lets its backlog fill).
    TcpPeer(const char* ip, std::uint16_t port, int receiveBuffer = 0)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in address = Ipv4Address(ip, port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            SetDescriptor(fd);
        } else {
            ::close(fd);
        }
    }
    // Takes over a connected socket (an accepted one).
    explicit TcpPeer(int connected) : StreamInput(connected) {}
    ~TcpPeer() { Close(); }
    TcpPeer(TcpPeer&& other) noexcept : StreamInput(std::move(other)) { other.SetDescriptor(-1); }
    TcpPeer& operator=(TcpPeer&& other) noexcept
    {
        if (this != &other) {
            Close();
            StreamInput::operator=(std::move(other));
            other.SetDescriptor(-1);
        }
        return *this;
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool Connected() const { return Fd() >= 0; }
    int Fd() const { return Descriptor(); }
    std::uint16_t LocalPort() const { return testsupport::LocalPort(Fd()); }
    // Sends without waiting for small writes to gather (a client that sends a request at once).
    void SetNoDelay()
    {
        const int on = 1;
        ::setsockopt(Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // True when every byte was handed to the socket.
    bool Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (Connected() && done < bytes.size()) {
            const ssize_t sent =
                ::send(Fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return done == bytes.size();
    }
    // Ends the connection with a reset instead of an orderly close (a link that breaks).
    void Reset()
    {
        const linger reset{1, 0};
        ::setsockopt(Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        Close();
    }
    void Close()
    {
        if (Connected()) ::close(Fd());
        SetDescriptor(-1);
    }
};

}  // namespace testsupport
