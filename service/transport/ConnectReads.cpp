/*
 * Reads the controller's answers during the connect sequence straight from the sockets, past the
 * transport's queues. ConnectDirectRead and ConnectTransact share one receive loop, which checks
 * each datagram's source address and measures its time limit from a single start tick.
 */
#include "transport/ConnectReads.h"

#include <cerrno>

#include "common/ResultCodes.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"
#include "platform/Clock.h"
#include "transport/CommLog.h"
#include "transport/EthTransport.h"

namespace {

// The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
// ms, which leaves 68 of 100.
std::uint32_t Remaining(std::uint32_t start, std::uint16_t timeoutMs)
{
    const std::uint32_t elapsed = platform::TickCount() - start;
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

bool ControllerAddress(const EthTransport& eth, in_addr& address)
{
    return sockets::ParseIpv4(eth.ControllerAddressText().c_str(), address);
}

// One datagram from the controller's address on socket within timeoutMs, others dropped:
// its length, -201, -200 (socket error, over-long or empty datagram).
int ReceiveFromController(const EthTransport& eth, int socket, void* buffer, std::uint16_t size,
                          std::uint16_t timeoutMs)
{
    in_addr controller{};
    if (socket < 0 || buffer == nullptr || size == 0 || !ControllerAddress(eth, controller))
        return tervo::ERR_NOT_FOUND;
    const std::uint32_t start = platform::TickCount();
    for (;;) {
        // Worked out afresh in each round, so dropped datagrams and interrupted receives do not
        // extend the time limit.
        const int left = static_cast<int>(Remaining(start, timeoutMs));
        const TervoError waited = sockets::WaitForReadableDescriptors(&socket, 1, left);
        if (waited == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
        if (waited < 0) return tervo::ERR_NOT_FOUND;
        sockaddr_in from{};
        const int received = sockets::ReceiveDatagram(socket, buffer, size, &from);
        if (received < 0 && errno == EINTR) continue;
        // An over-long datagram goes on to the address check: one from a stranger is dropped like
        // any other, and only the controller's own ends the read with -200.
        if (received < 0 && errno != EMSGSIZE) return tervo::ERR_NOT_FOUND;
        if (from.sin_addr.s_addr != controller.s_addr) {
            // With no time left the wait only polls; without this exit a steady flow of stray
            // datagrams could keep the loop going past the limit.
            if (left == 0) return tervo::ERR_TIMEOUT;
            continue;
        }
        return received > 0 ? received : static_cast<int>(tervo::ERR_NOT_FOUND);
    }
}

}  // namespace

int ConnectDirectRead(EthTransport& eth, void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    // EthRead writes its own log record, so the stream case returns before the CommLogRead below.
    if (eth.Protocol() == ETH_TCP) return eth.EthRead(buffer, size, timeoutMs);
    if (buffer == nullptr || size == 0) return tervo::ERR_INVALID_ARGUMENT;
    const int received = ReceiveFromController(eth, eth.CommandSocket(), buffer, size, timeoutMs);
    if (received > 0) CommLogRead(buffer, received, &eth.CommLog());
    return received;
}

int ConnectTransact(EthTransport& eth, const void* bytes, std::uint16_t count, void* reply,
                    std::uint16_t replySize, std::uint16_t* replyLength, std::uint16_t timeoutMs)
{
    if (replyLength != nullptr) *replyLength = 0;
    // Sent without waiting: the answer is read here, where its sender can be checked.
    const int sent = eth.EthTransact(0, bytes, count, nullptr, 0, nullptr, 0);
    if (sent < 0) return sent;
    // A zero timeout means send only: 0 is returned and nothing is read.
    if (timeoutMs == 0) return 0;
    // Must be the socket EthTransact sent from, as the answer comes back to that port.
    const int socket = eth.Protocol() == ETH_TCP ? eth.UnsolicitedSocket() : eth.CommandSocket();
    const int received = ReceiveFromController(eth, socket, reply, replySize, timeoutMs);
    if (received > 0 && replyLength != nullptr) *replyLength = static_cast<std::uint16_t>(received);
    return received;
}
