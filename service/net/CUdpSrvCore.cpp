/*
 * Opens, binds, uses and closes one IPv4 datagram socket. Both setup calls check their arguments,
 * open a local handle and pass it to BindSocket, which moves it into the object only once the bind
 * has worked. A setup has to come before sending or receiving, which otherwise return ERR_CLOSED,
 * and Close has to come before another setup. A send holds descriptorLock_ shared until its system
 * call is done, while BindSocket and Close take it exclusively to change the descriptor and the
 * flag together.
 */
#include "net/CUdpSrvCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>

#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "net/NetInterfaces.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"

namespace {

constexpr int kHighestPort = 65535;

}  // namespace

CUdpSrvCore::~CUdpSrvCore()
{
    Close();
}

void CUdpSrvCore::Close()
{
    // Waits for sends in progress to finish. A SendTo that gets the lock afterwards finds setUp_
    // at 0 and returns ERR_CLOSED instead of using the closed descriptor.
    std::unique_lock<std::shared_mutex> exclusive(descriptorLock_);
    socket_.Close();
    port_ = 0;
    setUp_ = 0;
}

void CUdpSrvCore::ClearInterface()
{
    interfaceAddress_ = sockaddr_in{};
    broadcastAddress_ = sockaddr_in{};
    netmask_ = sockaddr_in{};
}

TervoError CUdpSrvCore::CheckSetupArguments(const char* function, int port) const
{
    if (IsSetUp()) {
        TervoLog(LOG_TRACE, ID_SERVER_SYSTEM, function, "Already Listening");
        return tervo::ERR_NOT_AVAILABLE;
    }
    // Has to come before the narrowing cast in BindSocket, where 65536 would become 0 and let the
    // system choose a port.
    if (port < 0 || port > kHighestPort) {
        TervoLog(LOG_TRACE, ID_SERVER_SYSTEM, function, "Invalid Port");
        return tervo::ERR_INVALID_ARGUMENT;
    }
    return tervo::RESULT_OK;
}

TervoError CUdpSrvCore::BindSocket(sockets::SocketHandle& socket, in_addr address, int port)
{
    // A failed bind leaves the handle with the caller, whose local variable closes the socket on
    // return; the object stays not set up.
    if (!sockets::BindIpv4(socket.Get(),
                           sockets::MakeIpv4Address(address, static_cast<std::uint16_t>(port))))
        return tervo::ERR_INIT_FAILED;
    sockaddr_in bound{};
    // With port 0 the system picks the port, so the real one is read back from the socket; the
    // requested number serves only when that query fails.
    port_ = sockets::GetLocalAddress(socket.Get(), bound) ? ntohs(bound.sin_port)
                                                          : static_cast<std::uint16_t>(port);
    std::unique_lock<std::shared_mutex> exclusive(descriptorLock_);
    socket_ = std::move(socket);
    setUp_ = 1;
    sockets::EnableBroadcast(socket_.Get());
    return tervo::RESULT_OK;
}

namespace {

void CopyInterface(const NetInterface& entry, sockaddr_in& address, sockaddr_in& broadcast,
                   sockaddr_in& netmask)
{
    address = entry.Address;
    broadcast = entry.Broadcast;
    netmask = entry.Netmask;
}

}  // namespace

TervoError CUdpSrvCore::SetupServer(const char* address, int port)
{
    const TervoError checked = CheckSetupArguments("CUdpSrvCore::SetupServer", port);
    if (checked != tervo::RESULT_OK) return checked;
    ClearInterface();

    in_addr host{};
    const bool oneAddress = sockets::ParseIpv4(address, host);
    if (!oneAddress) host.s_addr = htonl(INADDR_ANY);

    sockets::SocketHandle socket = sockets::OpenSocket(SOCK_DGRAM);
    if (!socket.IsValid()) return tervo::ERR_INIT_FAILED;
    const TervoError bound = BindSocket(socket, host, port);
    if (bound != tervo::RESULT_OK) return bound;

    NetInterface entry;
    // An address that is not found does not fail the setup: the socket is already bound, and the
    // interface fields stay all zero as ClearInterface left them.
    if (oneAddress && FindNetInterface(host, entry, kInterfaceLookupLimit))
        CopyInterface(entry, interfaceAddress_, broadcastAddress_, netmask_);
    return tervo::RESULT_OK;
}

TervoError CUdpSrvCore::SetupServerOnInterface(const char* interfaceAddress, int port)
{
    const TervoError checked = CheckSetupArguments("CUdpSrvCore::SetupServerOnInterface", port);
    if (checked != tervo::RESULT_OK) return checked;
    in_addr host{};
    if (!sockets::ParseIpv4(interfaceAddress, host)) return tervo::ERR_INVALID_ARGUMENT;
    ClearInterface();

    NetInterface entry;
    if (!FindNetInterface(host, entry, kInterfaceLookupLimit)) return tervo::ERR_NOT_FOUND;
    sockets::SocketHandle socket = sockets::OpenSocket(SOCK_DGRAM);
    if (!socket.IsValid()) return tervo::ERR_INIT_FAILED;
    if (!sockets::BindToDevice(socket.Get(), entry.Name)) return tervo::ERR_INIT_FAILED;
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    const TervoError bound = BindSocket(socket, any, port);
    if (bound != tervo::RESULT_OK) return bound;
    CopyInterface(entry, interfaceAddress_, broadcastAddress_, netmask_);
    return tervo::RESULT_OK;
}

TervoError CUdpSrvCore::SendTo(const void* data, int size, const char* address, int port)
{
    std::shared_lock<std::shared_mutex> shared(descriptorLock_);
    if (!IsSetUp()) return tervo::ERR_CLOSED;
    if (port < 1 || port > kHighestPort || data == nullptr || size < 1)
        return tervo::ERR_INVALID_ARGUMENT;
    if (LimitTo450() && size > kUdpControllerDatagramLimit) return tervo::ERR_BUFFER_TOO_SMALL;

    in_addr target{};
    if (address == nullptr)
        target.s_addr = htonl(INADDR_BROADCAST);
    else if (!sockets::ParseIpv4(address, target))
        return tervo::ERR_INVALID_ARGUMENT;
    const sockaddr_in to = sockets::MakeIpv4Address(target, static_cast<std::uint16_t>(port));
    if (sockets::SendDatagram(socket_.Get(), data, static_cast<std::size_t>(size), to) != 0)
        return tervo::ERR_NOT_FOUND;
    return tervo::RESULT_OK;
}

TervoError CUdpSrvCore::Send(const void* data, int size, const char* address, int port)
{
    return SendTo(data, size, address, port);
}

TervoError CUdpSrvCore::RecvFrom(void* out, int size, char* address, int addressSize, int* port)
{
    if (!IsSetUp()) return tervo::ERR_CLOSED;
    if (out == nullptr || size < 1) return tervo::ERR_INVALID_ARGUMENT;

    // Receives into a local buffer rather than into out, so that a small out does not get the
    // datagram refused: with size 100, a 300-byte datagram puts 100 bytes in out and returns 300.
    std::uint8_t datagram[kUdpReceiveBufferSize];
    sockaddr_in sender{};
    const int received =
        sockets::ReceiveDatagram(socket_.Get(), datagram, sizeof datagram, &sender);
    if (received < 0) {
        lastError_ = static_cast<std::uint32_t>(errno);
        return errno == EMSGSIZE ? tervo::ERR_BUFFER_TOO_SMALL : tervo::ERR_NOT_FOUND;
    }
    // Zero means an empty datagram here, not an ended connection as on a stream; the socket stays
    // set up although the caller gets ERR_CLOSED.
    if (received == 0) return tervo::ERR_CLOSED;

    std::memcpy(out, datagram, static_cast<std::size_t>(std::min(received, size)));
    if (address != nullptr && addressSize > 0)
        sockets::FormatIpv4(sender.sin_addr, address, static_cast<std::size_t>(addressSize));
    if (port != nullptr) *port = ntohs(sender.sin_port);
    return static_cast<TervoError>(received);
}

TervoError CUdpSrvCore::Recv(void* out, int size, int timeoutMs, char* address, int addressSize,
                             int* port)
{
    if (!IsSetUp()) return tervo::ERR_CLOSED;
    CNetBase* self[] = {this};
    const TervoError waited = WaitForReadable(self, 1, timeoutMs);
    if (waited != tervo::RESULT_OK) return waited;
    return RecvFrom(out, size, address, addressSize, port);
}
