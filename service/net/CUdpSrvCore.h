#pragma once
// A bound UDP socket: the event socket, the BOOTP server's sockets and, as
// CMulticastCore, the network search's socket. Several threads may send on one object
// at once (every event goes out of the event socket): each SendTo is one system call.

#include <cstdint>
#include <shared_mutex>

#include <netinet/in.h>

#include "net/CNetBase.h"

// Datagrams are received whole into a buffer of this size; a longer one is refused.
constexpr int kUdpReceiveBufferSize = 1024;
// What a controller takes in one datagram; sockets with LimitTo450 refuse to send more.
constexpr int kUdpControllerDatagramLimit = 450;
// Interface addresses examined when a socket is set up on one address.
constexpr int kInterfaceLookupLimit = 16;

class CUdpSrvCore : public CNetBase
{
public:
    CUdpSrvCore() = default;
    ~CUdpSrvCore() override;

    // Binds to address:port (no address, or one that is not dotted IPv4 text: any local
    // address; port 0: the system chooses) and allows broadcast. When bound to one
    // address, the interface that carries it fills the interface fields.
    // -13 when already set up, -100 for a port outside 0..65535, -97 when the socket
    // cannot be made or bound.
    TervoError SetupServer(const char* address, int port);
    // Binds to 0.0.0.0:port on the device that carries interfaceAddress only, and fills
    // the interface fields from it. Such a socket receives the limited broadcast
    // (255.255.255.255) of that one interface, and its broadcasts leave through it.
    // -13, -100 as above (also for an address that is not dotted IPv4 text), -200 when
    // no interface carries the address, -97 when the socket cannot be made, tied to the
    // device (that needs CAP_NET_RAW) or bound.
    TervoError SetupServerOnInterface(const char* interfaceAddress, int port);

    // One datagram to address:port; no address means 255.255.255.255. -14 when not set
    // up; -100 for no data, a port below 1 or an address that is not dotted IPv4 text;
    // -101 for 451 bytes or more while LimitTo450 is set; -200 when the send fails.
    TervoError SendTo(const void* data, int size, const char* address, int port);
    // Receives one datagram and copies min(its length, size) bytes to out. Returns the
    // datagram's whole length, which tells the caller when it did not fit out. A datagram
    // longer than kUdpReceiveBufferSize is refused with -101. -14 when not set up or for
    // an empty datagram; -100 without a buffer; -200 when the receive fails (the error is
    // kept in LastError()).
    TervoError RecvFrom(void* out, int size, char* address, int addressSize, int* port);
    // Waits up to timeoutMs, then RecvFrom.
    TervoError Recv(void* out, int size, int timeoutMs, char* address, int addressSize,
                    int* port) override;
    TervoError Send(const void* data, int size, const char* address, int port) override;
    void Close();

    bool IsSetUp() const { return setUp_ != 0; }
    std::uint16_t Port() const { return port_; }
    bool LimitTo450() const { return limitTo450_ != 0; }
    // The event socket lifts the limit so that events can use a whole datagram.
    void SetLimitTo450(bool on) { limitTo450_ = on ? 1 : 0; }
    const sockaddr_in& InterfaceAddress() const { return interfaceAddress_; }
    const sockaddr_in& BroadcastAddress() const { return broadcastAddress_; }
    const sockaddr_in& Netmask() const { return netmask_; }
    std::uint32_t LastError() const { return lastError_; }

private:
    TervoError CheckSetupArguments(const char* function, int port) const;
    TervoError BindSocket(sockets::SocketHandle& socket, in_addr address, int port);
    void ClearInterface();

    // Senders on any thread hold it shared; closing or rebinding holds it exclusively, so a
    // descriptor is never closed (and perhaps reused by another socket) under a send.
    mutable std::shared_mutex descriptorLock_;
    std::uint16_t port_ = 0;
    std::uint8_t setUp_ = 0;
    std::uint8_t limitTo450_ = 1;
    sockaddr_in interfaceAddress_{};  // all zero until found
    sockaddr_in broadcastAddress_{};
    sockaddr_in netmask_{};
    std::uint32_t lastError_ = 0;
};
