#include "platform/NeighbourTable.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ArpSocket.h"

namespace platform {

namespace {

// Room for a whole dump part: the kernel fills parts up to about this size.
constexpr std::size_t kReceiveSize = 32768;
// An acknowledgement carries at most our own short request back.
constexpr std::size_t kAcknowledgementSize = 4096;

struct NeighbourRequest {
    nlmsghdr header;
    ndmsg neighbour;
    char attributes[RTA_SPACE(sizeof(Ipv4Address))];
};

// NLMSG_OK for a length kept signed: NLMSG_NEXT may take it below zero after the last message,
// and the macro compares it with the header's unsigned length. Below a header's size there is
// no message; from there on the cast keeps the value.
bool HoldsMessage(const nlmsghdr* message, int length)
{
    return length >= static_cast<int>(sizeof(nlmsghdr)) &&
           NLMSG_OK(message, static_cast<std::uint32_t>(length));
}

ArpSocket OpenNetlink()
{
    return ArpSocket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
}

bool SendRequest(int socket, const NeighbourRequest& request)
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(socket, &request, request.header.nlmsg_len, 0,
                    reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof(kernel)) == static_cast<ssize_t>(request.header.nlmsg_len);
}

ArpEntry ParseEntry(const nlmsghdr* message, bool& hasAddress)
{
    const auto* neighbour = static_cast<const ndmsg*>(NLMSG_DATA(message));
    ArpEntry entry;
    entry.interfaceIndex = neighbour->ndm_ifindex;
    hasAddress = false;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(neighbour); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const std::size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && size == sizeof(Ipv4Address)) {
            std::memcpy(&entry.address, RTA_DATA(attribute), size);
            hasAddress = true;
        } else if (attribute->rta_type == NDA_LLADDR && size == kMacLength) {
            std::memcpy(entry.mac.data(), RTA_DATA(attribute), size);
        }
    }
    return entry;
}

// Handles one received batch of a dump: 1 when the dump is complete, 0 when more follows,
// -1 with errno set when the kernel reported an error.
int TakeDumpPart(const char* buffer, ssize_t size, std::vector<ArpEntry>& entries)
{
    int length = static_cast<int>(size);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); HoldsMessage(message, length);
         message = NLMSG_NEXT(message, length)) {
        if (message->nlmsg_type == NLMSG_DONE) return 1;
        if (message->nlmsg_type == NLMSG_ERROR) {
            errno = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
            return -1;
        }
        if (message->nlmsg_type != RTM_NEWNEIGH) continue;
        if (static_cast<const ndmsg*>(NLMSG_DATA(message))->ndm_family != AF_INET) continue;
        bool hasAddress = false;
        const ArpEntry entry = ParseEntry(message, hasAddress);
        if (hasAddress) entries.push_back(entry);
    }
    return 0;
}

// Reads the kernel's answer to a request with NLM_F_ACK: 0 or a negative errno.
int ReadAcknowledgement(int socket)
{
    char buffer[kAcknowledgementSize];
    for (;;) {
        const ssize_t size = ::recv(socket, buffer, sizeof(buffer), 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        int length = static_cast<int>(size);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
             HoldsMessage(message, length); message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_ERROR)
                return static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
        }
    }
}

}  // namespace

bool NeighbourTable::Read(std::vector<ArpEntry>& entries, int& systemError)
{
    entries.clear();
    ArpSocket socket = OpenNetlink();
    NeighbourRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.neighbour.ndm_family = AF_INET;
    if (!socket.IsValid() || !SendRequest(socket.Get(), request)) {
        systemError = errno;
        return false;
    }
    std::vector<char> buffer(kReceiveSize);
    for (;;) {
        const ssize_t size = ::recv(socket.Get(), buffer.data(), buffer.size(), 0);
        if (size < 0 && errno == EINTR) continue;
        const int state = size < 0 ? -1 : TakeDumpPart(buffer.data(), size, entries);
        if (state == 1) return true;
        if (state < 0) {
            systemError = errno;
            entries.clear();
            return false;
        }
    }
}

bool NeighbourTable::Delete(const ArpEntry& entry, int& systemError)
{
    ArpSocket socket = OpenNetlink();
    NeighbourRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg)) + RTA_LENGTH(sizeof(Ipv4Address));
    request.header.nlmsg_type = RTM_DELNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.neighbour.ndm_family = AF_INET;
    request.neighbour.ndm_ifindex = entry.interfaceIndex;
    auto* destination = reinterpret_cast<rtattr*>(request.attributes);
    destination->rta_type = NDA_DST;
    destination->rta_len = RTA_LENGTH(sizeof(Ipv4Address));
    std::memcpy(RTA_DATA(destination), &entry.address, sizeof(Ipv4Address));
    if (!socket.IsValid() || !SendRequest(socket.Get(), request)) {
        systemError = errno;
        return false;
    }
    const int result = ReadAcknowledgement(socket.Get());
    systemError = -result;
    return result == 0;
}

}  // namespace platform
