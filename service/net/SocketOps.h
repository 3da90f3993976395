#pragma once
// Descriptor-level socket operations shared by the socket classes and by the transports,
// which keep raw descriptors in their records. Every send here passes MSG_NOSIGNAL (a
// vanished peer must never kill the host process), every socket is made close-on-exec,
// and a datagram longer than the receiving buffer is reported instead of being cut.

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

#include "common/TervoTypes.h"
#include "net/SocketHandle.h"

namespace sockets {

// Maps the errno of a failed socket call to the service's result code.
TervoError MapSocketError(int systemError);

// A new IPv4 socket (SOCK_STREAM or SOCK_DGRAM), close-on-exec; invalid on failure.
SocketHandle OpenSocket(int type);

// Strict dotted IPv4 text ("a.b.c.d"); false for anything else, including no text.
bool ParseIpv4(const char* text, in_addr& address);
// Dotted text of the address into out (always terminated, cut to size).
void FormatIpv4(const in_addr& address, char* out, std::size_t size);
sockaddr_in MakeIpv4Address(in_addr address, std::uint16_t port);

bool GetLocalAddress(int descriptor, sockaddr_in& address);
bool GetPeerAddress(int descriptor, sockaddr_in& address);
bool BindIpv4(int descriptor, const sockaddr_in& address);

bool EnableBroadcast(int descriptor);
// Only for listening sockets: lets the service listen again while old connections linger.
bool EnableReuseAddress(int descriptor);
bool EnableNoDelay(int descriptor);
bool SetSendBufferSize(int descriptor, int bytes);
bool SetReceiveBufferSize(int descriptor, int bytes);
// Chooses the interface (by its own address) that multicast datagrams leave through.
bool SetMulticastInterface(int descriptor, const in_addr& interfaceAddress);
// Ties the socket to one network device. Must come before bind; needs CAP_NET_RAW.
// On Linux this is the only way for a socket bound to 0.0.0.0 to belong to one
// interface, which is what receiving the limited broadcast (255.255.255.255) takes.
bool BindToDevice(int descriptor, const char* deviceName);

// Sends every byte on a stream socket. 0, or -1 with errno set.
int SendStream(int descriptor, const void* data, std::size_t size);
// The same within timeoutMs for all of it: -1 with errno ETIMEDOUT when the peer has not taken
// every byte by then (some may have gone).
int SendStreamWithin(int descriptor, const void* data, std::size_t size, int timeoutMs);
// Sends one datagram. 0, or -1 with errno set.
int SendDatagram(int descriptor, const void* data, std::size_t size, const sockaddr_in& to);
// Receives one datagram of at most size bytes: its length, or -1 with errno set.
// A longer datagram is consumed and refused with errno EMSGSIZE; it is never cut.
// from may be null.
int ReceiveDatagram(int descriptor, void* buffer, std::size_t size, sockaddr_in* from);

}  // namespace sockets
