#include "net/CTcpSrvCore.h"

#include <cerrno>
#include <utility>

#include <sys/socket.h>

#include "common/ResultCodes.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"

TervoError CTcpSrvCore::Listen(const char* address, std::uint16_t port)
{
    if (IsListening()) return tervo::ERR_NOT_AVAILABLE;
    in_addr host{};
    if (!sockets::ParseIpv4(address, host)) return tervo::ERR_INVALID_ARGUMENT;

    // Non-blocking, so that an accept after a wake-up whose connection has meanwhile
    // gone cannot hold the listener thread away from its stop event.
    sockets::SocketHandle listener = sockets::OpenSocket(SOCK_STREAM | SOCK_NONBLOCK);
    if (!listener.IsValid()) return tervo::ERR_INIT_FAILED;
    sockets::EnableReuseAddress(listener.Get());
    if (!sockets::BindIpv4(listener.Get(), sockets::MakeIpv4Address(host, port)))
        return tervo::ERR_INIT_FAILED;
    if (::listen(listener.Get(), kListenBacklog) != 0) return tervo::ERR_SYSTEM;

    sockaddr_in bound{};
    peerPort_ = sockets::GetLocalAddress(listener.Get(), bound) ? ntohs(bound.sin_port) : port;
    sockets::FormatIpv4(host, peerAddress_, sizeof peerAddress_);
    socket_ = std::move(listener);
    attached_ = 1;
    return tervo::RESULT_OK;
}

TervoError CTcpSrvCore::Accept(CTcpCore* target)
{
    if (!IsListening()) return tervo::ERR_CLOSED;
    if (target == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    CNetBase* self[] = {this};
    const TervoError waited = WaitForReadable(self, 1, kAcceptWaitMs);
    if (waited != tervo::RESULT_OK) return waited;

    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    int accepted;
    do {
        accepted =
            ::accept4(socket_.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return tervo::ERR_TIMEOUT;
        return sockets::MapSocketError(errno);
    }
    // Closed here when the target refuses it.
    sockets::SocketHandle connection(accepted);
    // A session answers with several small writes (a text and its prompt): without this each
    // would wait for the client's delayed acknowledgement.
    sockets::EnableNoDelay(connection.Get());
    return target->Attach(std::move(connection), &peer);
}

void CTcpSrvCore::Close()
{
    Reset();
}
