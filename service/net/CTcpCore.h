#pragma once
// A connected TCP socket with its own receive buffer: a client session's socket. The
// buffer lets a session take the preamble, the header and the data of a request piece by
// piece with few system calls. One thread reads (the session's); writes are serialised
// by the session's send lock, so the buffer needs no lock of its own.

#include <atomic>
#include <cstdint>

#include <netinet/in.h>

#include "net/CNetBase.h"

constexpr int kTcpReceiveBufferSize = 20480;
constexpr int kPeerAddressSize = 32;
// What the session socket asks of the system's receive buffer.
constexpr int kSessionSocketReceiveBuffer = 450;
// How long one write may wait for the peer to take its data. A local client that takes
// nothing for that long is gone as far as the service is concerned: its writes would otherwise
// hold up every thread that has something to tell it.
constexpr int kTcpSendTimeoutMs = 3000;

class CTcpCore : public CNetBase
{
public:
    CTcpCore() = default;
    ~CTcpCore() override;

    // Takes the connected socket (on success only; on failure it stays with the caller).
    // The peer comes from peer, or is asked of the socket when peer is null.
    // -13 when already attached, -202 when the peer cannot be found.
    TervoError Attach(sockets::SocketHandle&& socket, const sockaddr_in* peer);

    // Sends every byte within kTcpSendTimeoutMs. -14 when not attached or after a stall,
    // -100 without data. When the peer does not take the data in time: -201, and the
    // connection is shut down both ways, so the reader sees it end as a broken connection
    // would, and every later send is refused at once.
    TervoError SendAll(const void* data, int size);
    // One send that never waits: the count of bytes the system took (0 when the peer's
    // buffers are full), -14 when not attached or after a stall, else the mapped error.
    TervoError SendNow(const void* data, int size);
    // Shuts the connection down both ways, as after a stall: the reader sees it end as a
    // broken connection, and every later send is refused at once.
    void Abandon();
    // True once a send has timed out or the connection was abandoned.
    bool SendStalled() const { return sendStalled_.load(); }
    // Waits up to timeoutMs, then receives into the free tail of the buffer: the count
    // received, -201 after the time-out, -14 when the peer closed, or the mapped error.
    TervoError FillBuffer(int timeoutMs);
    // Moves up to n buffered bytes to out; the rest moves to the front. The count.
    int TakeBuffered(void* out, int n);
    // Exactly n bytes: what is buffered, then fills until n are there. Each fill waits
    // timeoutMs afresh, so one quiet gap of that length ends the read with -201 (the
    // bytes already taken are lost), while a slow but steady peer may take longer.
    TervoError ReadExact(void* out, int n, int timeoutMs);
    // Buffered bytes, or one fill when none are buffered.
    TervoError Recv(void* out, int size, int timeoutMs, char* address, int addressSize,
                    int* port) override;
    TervoError Send(const void* data, int size, const char* address, int port) override;

    bool IsAttached() const { return attached_ != 0; }
    const char* PeerAddress() const { return peerAddress_; }
    int PeerPort() const { return peerPort_; }
    int BufferedCount() const { return bufferedCount_; }

protected:
    // Closes the socket and clears every field.
    void Reset();

    char peerAddress_[kPeerAddressSize] = {};  // dotted text; a listener keeps its own here
    std::int32_t peerPort_ = 0;                // host order; a listener keeps its port here
    std::uint8_t attached_ = 0;                // a listener: listening
    std::uint8_t buffer_[kTcpReceiveBufferSize] = {};
    std::int32_t bufferedCount_ = 0;        // bytes waiting at the front of buffer_
    std::atomic<bool> sendStalled_{false};  // a send timed out; the connection is shut down
};
