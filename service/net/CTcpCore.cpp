/*
 * Wraps one connected TCP stream with a receive buffer and bounded sends. Attach takes over a
 * connected socket, and Reset closes it and clears all state, so the object can be attached again.
 * Incoming bytes pass through buffer_: FillBuffer appends what one receive yields, and ReadExact
 * and Recv take bytes from its front through TakeBuffered. Sends go straight to the socket until
 * Abandon marks the stream as stalled; from then on both send paths report it closed.
 */
#include "net/CTcpCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/socket.h>

#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"

CTcpCore::~CTcpCore()
{
    Reset();
}

void CTcpCore::Reset()
{
    socket_.Close();
    std::memset(peerAddress_, 0, sizeof peerAddress_);
    peerPort_ = 0;
    attached_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    bufferedCount_ = 0;
    sendStalled_ = false;
}

// The checks and the peer lookup come before the move, so on failure the caller's handle still
// owns the socket. Without a given peer the system is asked, which fails for a socket that is not
// connected.
TervoError CTcpCore::Attach(sockets::SocketHandle&& socket, const sockaddr_in* peer)
{
    if (IsAttached()) return tervo::ERR_NOT_AVAILABLE;
    if (!socket.IsValid()) return tervo::ERR_INVALID_ARGUMENT;
    sockaddr_in address{};
    if (peer != nullptr)
        address = *peer;
    else if (!sockets::GetPeerAddress(socket.Get(), address))
        return tervo::ERR_INVALID_SOURCE;

    socket_ = std::move(socket);
    sockets::FormatIpv4(address.sin_addr, peerAddress_, sizeof peerAddress_);
    peerPort_ = ntohs(address.sin_port);
    attached_ = 1;
    sockets::SetReceiveBufferSize(socket_.Get(), kSessionSocketReceiveBuffer);
    return tervo::RESULT_OK;
}

TervoError CTcpCore::SendAll(const void* data, int size)
{
    if (!IsAttached() || sendStalled_) return tervo::ERR_CLOSED;
    if (data == nullptr || size < 1) return tervo::ERR_INVALID_ARGUMENT;
    if (sockets::SendStreamWithin(socket_.Get(), data, static_cast<std::size_t>(size),
                                  kTcpSendTimeoutMs) == 0)
        return tervo::RESULT_OK;
    // Only a time-out abandons the stream here; other errors are passed on as mapped codes and
    // leave sendStalled_ unset.
    if (errno != ETIMEDOUT) return sockets::MapSocketError(errno);
    // Part of a message may have gone: nothing sent after it could be read right.
    Abandon();
    return tervo::ERR_TIMEOUT;
}

// Shuts the connection down in both directions but keeps the descriptor open until Reset. A thread
// waiting on it wakes up, and the descriptor number cannot be reused under that thread.
void CTcpCore::Abandon()
{
    if (!IsAttached()) return;
    sendStalled_ = true;
    ::shutdown(socket_.Get(), SHUT_RDWR);
}

// Makes one attempt without blocking. The result may be less than size, or 0 when the socket's
// send buffer is full, and the caller must keep the unsent rest itself.
TervoError CTcpCore::SendNow(const void* data, int size)
{
    if (!IsAttached() || sendStalled_) return tervo::ERR_CLOSED;
    if (data == nullptr || size < 1) return tervo::ERR_INVALID_ARGUMENT;
    for (;;) {
        const ssize_t sent = ::send(socket_.Get(), data, static_cast<std::size_t>(size),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return static_cast<TervoError>(sent);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return sockets::MapSocketError(errno);
    }
}

TervoError CTcpCore::Send(const void* data, int size, const char* /*address*/, int /*port*/)
{
    return SendAll(data, size);
}

// Waits once and makes one successful receive at most, so it may add fewer bytes than a caller
// needs. A positive result is the number added; an orderly close by the peer comes back as
// ERR_CLOSED, not as 0.
TervoError CTcpCore::FillBuffer(int timeoutMs)
{
    if (!IsAttached()) return tervo::ERR_CLOSED;
    // A receive of zero bytes would read as a closed peer: a full buffer is said so.
    if (bufferedCount_ >= kTcpReceiveBufferSize) return tervo::ERR_BUFFER_TOO_SMALL;

    CNetBase* self[] = {this};
    const TervoError waited = WaitForReadable(self, 1, timeoutMs);
    if (waited != tervo::RESULT_OK) return waited;

    ssize_t received;
    do {
        received = ::recv(socket_.Get(), buffer_ + bufferedCount_,
                          static_cast<std::size_t>(kTcpReceiveBufferSize - bufferedCount_), 0);
    } while (received < 0 && errno == EINTR);
    if (received == 0) return tervo::ERR_CLOSED;
    if (received < 0) return sockets::MapSocketError(errno);
    bufferedCount_ += static_cast<std::int32_t>(received);
    return static_cast<TervoError>(received);
}

int CTcpCore::TakeBuffered(void* out, int n)
{
    const int count = std::min(std::max(n, 0), static_cast<int>(bufferedCount_));
    if (count == 0 || out == nullptr) return 0;
    std::memcpy(out, buffer_, static_cast<std::size_t>(count));
    const int rest = bufferedCount_ - count;
    // The rest moves to the front and the freed tail is zeroed: taking 4 of 10 bytes moves 6 down
    // and clears positions 6 to 9. The areas can overlap, hence memmove.
    std::memmove(buffer_, buffer_ + count, static_cast<std::size_t>(rest));
    std::memset(buffer_ + rest, 0, static_cast<std::size_t>(count));
    bufferedCount_ = rest;
    return count;
}

TervoError CTcpCore::ReadExact(void* out, int n, int timeoutMs)
{
    if (!IsAttached()) return tervo::ERR_CLOSED;
    // The count travels back in a result code, so it must fit one.
    if (out == nullptr || n < 0 || n > INT16_MAX) return tervo::ERR_INVALID_ARGUMENT;
    auto* next = static_cast<std::uint8_t*>(out);
    int taken = TakeBuffered(next, n);
    // The loop goes on only after TakeBuffered has emptied the buffer, so FillBuffer has its full
    // room here. The time-out applies to each fill, not to the whole read, and bytes already
    // copied to out are not put back if a later fill fails.
    while (taken < n) {
        const TervoError filled = FillBuffer(timeoutMs);
        if (filled < 0) return filled;
        taken += TakeBuffered(next + taken, n - taken);
    }
    return static_cast<TervoError>(n);
}

TervoError CTcpCore::Recv(void* out, int size, int timeoutMs, char* address, int addressSize,
                          int* port)
{
    if (out == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    // Buffered bytes are handed out without waiting or touching the socket, even if the peer has
    // closed since. Only an empty buffer leads to a receive, and the result may be shorter than
    // size.
    if (bufferedCount_ == 0) {
        const TervoError filled = FillBuffer(timeoutMs);
        if (filled < 0) return filled;
    }
    if (addressSize > 0) CopyText(address, static_cast<std::size_t>(addressSize), peerAddress_);
    if (port != nullptr) *port = peerPort_;
    return static_cast<TervoError>(TakeBuffered(out, size));
}
