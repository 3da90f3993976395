/*
 * Resolves one IPv4 address to a hardware address by broadcasting ARP requests and reading the
 * replies. Ask opens a packet socket for a single exchange, then loops: send when a request is
 * due, sleep in poll until a frame arrives or the next deadline, and drain the queue looking for
 * the target's reply. Frames that do not match are dropped and the loop goes on with the time that
 * remains. The socket closes itself on every way out.
 */
#include "platform/ArpRequester.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/ethernet.h>
#include <net/if_arp.h>
#include <netinet/if_ether.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/ArpSocket.h"
#include "platform/Clock.h"

namespace platform {

namespace {

// Larger than any ARP frame: a bigger datagram is simply cut, and cut frames are not ARP.
constexpr std::size_t kReceiveSize = 128;

ArpProbeResult Failure(int error)
{
    ArpProbeResult result;
    result.status = ArpProbeStatus::SystemError;
    result.systemError = error;
    return result;
}

ArpSocket OpenBound(int interfaceIndex)
{
    // With SOCK_DGRAM the kernel adds and strips the Ethernet header, so the buffers here begin at
    // the ARP header.
    ArpSocket socket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (!socket.IsValid()) return socket;
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = interfaceIndex;
    // Binding limits reception to this one link; the local socket object closes the descriptor
    // when the bind fails.
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
        return ArpSocket(-1);
    return socket;
}

bool SendRequest(int socket, const ArpInterface& via, Ipv4Address target)
{
    // Zero-filled, which leaves the target hardware address, the unknown being asked for, as
    // zeros.
    ether_arp request{};
    request.arp_hrd = htons(ARPHRD_ETHER);
    request.arp_pro = htons(ETHERTYPE_IP);
    request.arp_hln = kMacLength;
    request.arp_pln = sizeof(Ipv4Address);
    request.arp_op = htons(ARPOP_REQUEST);
    std::memcpy(request.arp_sha, via.mac.data(), kMacLength);
    // Ipv4Address is already in network byte order, so its bytes are copied without conversion.
    std::memcpy(request.arp_spa, &via.address, sizeof(Ipv4Address));
    std::memcpy(request.arp_tpa, &target, sizeof(Ipv4Address));

    sockaddr_ll broadcast{};
    broadcast.sll_family = AF_PACKET;
    broadcast.sll_protocol = htons(ETH_P_ARP);
    broadcast.sll_ifindex = via.index;
    broadcast.sll_halen = kMacLength;
    std::memset(broadcast.sll_addr, 0xFF, kMacLength);
    return ::sendto(socket, &request, sizeof(request), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&broadcast),
                    sizeof(broadcast)) == static_cast<ssize_t>(sizeof(request));
}

// True when the frame is the target's reply; its hardware address goes to mac.
bool IsReplyFrom(const std::uint8_t* frame, ssize_t size, Ipv4Address target, MacAddress& mac)
{
    // Only a minimum is checked, since Ethernet pads short frames and a valid reply may arrive
    // longer than the 28-byte ARP body.
    if (size < static_cast<ssize_t>(sizeof(ether_arp))) return false;
    ether_arp reply;
    std::memcpy(&reply, frame, sizeof(reply));
    if (ntohs(reply.arp_op) != ARPOP_REPLY || ntohs(reply.arp_pro) != ETHERTYPE_IP ||
        reply.arp_hln != kMacLength || reply.arp_pln != sizeof(Ipv4Address))
        return false;
    // Replies from other hosts can be queued too; the sender's protocol address tells whose answer
    // this is.
    if (std::memcmp(reply.arp_spa, &target, sizeof(Ipv4Address)) != 0) return false;
    std::memcpy(mac.data(), reply.arp_sha, kMacLength);
    return true;
}

// Reads what is queued; true when the target's reply was among it.
bool DrainForReply(int socket, int interfaceIndex, Ipv4Address target, MacAddress& mac)
{
    std::uint8_t frame[kReceiveSize];
    for (;;) {
        sockaddr_ll from{};
        // recvfrom overwrites the size, so it is set again for each frame.
        socklen_t fromSize = sizeof(from);
        const ssize_t size = ::recvfrom(socket, frame, sizeof(frame), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        // An empty queue ends up here as well, because MSG_DONTWAIT turns it into an error instead
        // of blocking.
        if (size < 0) return false;
        // Frames queued before bind() may come from other links; our own request echoes back.
        if (from.sll_ifindex != interfaceIndex || from.sll_pkttype == PACKET_OUTGOING) continue;
        if (IsReplyFrom(frame, size, target, mac)) return true;
    }
}

}  // namespace

ArpProbeResult ArpRequester::Ask(const ArpInterface& via, Ipv4Address target,
                                 std::uint32_t budgetMs, std::uint32_t retryMs)
{
    ArpSocket socket = OpenBound(via.index);
    if (!socket.IsValid()) return Failure(errno);

    ArpProbeResult result;
    const std::uint32_t start = TickCount();
    // Due at once, so the first pass sends without waiting.
    std::uint32_t nextRequest = start;
    for (;;) {
        const std::uint32_t elapsed = TickCount() - start;
        if (elapsed >= budgetMs) return result;  // NoAnswer
        // The signed difference survives the wrap of the 32-bit tick: due at 0xFFFFFFF0 and now
        // 0x10 gives 32, which counts as due.
        if (static_cast<std::int32_t>(TickCount() - nextRequest) >= 0) {
            if (!SendRequest(socket.Get(), via, target)) return Failure(errno);
            // Advancing from the planned time and not from now keeps late passes from shifting the
            // schedule. With a budget of 1500 and a retry of 500, requests are due at 0, 500 and
            // 1000 ms.
            nextRequest += retryMs;
        }
        const std::int32_t untilRetry = static_cast<std::int32_t>(nextRequest - TickCount());
        // Sleeps until the nearer of the two deadlines: 1200 ms into that budget the retry is 300
        // ms away, and so is the end.
        const std::uint32_t wait =
            std::min(budgetMs - elapsed, static_cast<std::uint32_t>(std::max(untilRetry, 0)));
        pollfd readable{socket.Get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(wait));
        // A signal is no failure; the next pass works out the remaining time afresh.
        if (ready < 0 && errno != EINTR) return Failure(errno);
        if (ready > 0 && DrainForReply(socket.Get(), via.index, target, result.mac)) {
            result.status = ArpProbeStatus::Answered;
            return result;
        }
    }
}

}  // namespace platform
