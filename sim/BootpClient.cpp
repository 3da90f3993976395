/*
 * Gets an IPv4 address for a network interface by BOOTP and sets it there. Obtain opens the
 * socket, broadcasts a request and repeats it until ReadBootpReply accepts a datagram or the
 * caller's stop function ends the wait. TakeAddress is a separate step, to be run with the address
 * obtained. Packets are built and read at fixed byte offsets, with multi-byte numbers in network
 * order.
 */
#include "sim/BootpClient.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ctlsim {

namespace {

constexpr std::uint16_t kServerPort = 67;
constexpr std::uint16_t kClientPort = 68;
constexpr std::uint8_t kOpRequest = 1;
constexpr std::uint8_t kOpReply = 2;
constexpr std::uint8_t kHardwareEthernet = 1;
constexpr std::uint8_t kEthernetAddressLength = 6;
constexpr std::uint16_t kFlagBroadcast = 0x8000;
constexpr std::size_t kTransactionOffset = 4;
constexpr std::size_t kFlagsOffset = 10;
constexpr std::size_t kYourAddressOffset = 16;
constexpr std::size_t kClientMacOffset = 28;
constexpr std::size_t kCookieOffset = 236;
constexpr std::uint8_t kMagicCookie[] = {99, 130, 83, 99};
constexpr std::uint8_t kOptionEnd = 255;
constexpr std::size_t kMinReplySize = 240;
constexpr std::size_t kLargestDatagram = 1500;

void PutU32(std::string& packet, std::size_t offset, std::uint32_t value)
{
    // Highest byte first, whatever the host's own order: 0x01020304 is stored as 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i)
        packet[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

std::uint32_t GetU32(const std::string& packet, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(packet[offset + i]);
    return value;
}

}  // namespace

std::string BuildBootpRequest(const std::array<std::uint8_t, 6>& mac, std::uint32_t transaction)
{
    std::string packet(kBootpRequestSize, '\0');
    packet[0] = static_cast<char>(kOpRequest);
    packet[1] = static_cast<char>(kHardwareEthernet);
    packet[2] = static_cast<char>(kEthernetAddressLength);
    PutU32(packet, kTransactionOffset, transaction);
    // The flags are a 16-bit field whose only set bit lies in the high byte, so the low byte can
    // stay 0 from the fill. The bit asks for a broadcast reply, which an interface without an
    // address can still receive.
    packet[kFlagsOffset] = static_cast<char>(kFlagBroadcast >> 8);
    std::memcpy(&packet[kClientMacOffset], mac.data(), mac.size());
    std::memcpy(&packet[kCookieOffset], kMagicCookie, sizeof kMagicCookie);
    packet[kCookieOffset + sizeof kMagicCookie] = static_cast<char>(kOptionEnd);
    return packet;
}

bool ReadBootpReply(const std::string& datagram, const std::array<std::uint8_t, 6>& mac,
                    std::uint32_t transaction, in_addr& offered)
{
    // The size test must come first, since the later tests read at fixed offsets in the datagram.
    // Transaction and MAC keep out replies meant for other clients.
    if (datagram.size() < kMinReplySize || static_cast<std::uint8_t>(datagram[0]) != kOpReply ||
        GetU32(datagram, kTransactionOffset) != transaction ||
        std::memcmp(&datagram[kClientMacOffset], mac.data(), mac.size()) != 0)
        return false;
    std::memcpy(&offered.s_addr, &datagram[kYourAddressOffset], sizeof offered.s_addr);
    // An all-zero address counts as no offer, so Obtain keeps waiting.
    return offered.s_addr != 0;
}

BootpClient::BootpClient(const ControllerIdentity& identity, const std::string& interfaceName)
    : identity_(identity), interface_(interfaceName)
{}

// Port 68 on the one interface, where the limited broadcast of the reply arrives even while
// the interface has no address yet.
int BootpClient::OpenSocket(std::string& error) const
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kClientPort);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface_.c_str(),
                   static_cast<socklen_t>(interface_.size())) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The message is built before close, which could change errno.
        error =
            "BOOTP client: cannot listen on " + interface_ + " port 68: " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

bool BootpClient::Obtain(in_addr& offered, const std::function<bool()>& stop, std::string& error)
{
    int fd = OpenSocket(error);
    if (fd < 0) return false;
    std::random_device seed;
    // One id serves all repeats, so a late reply to an earlier request is still accepted.
    const std::uint32_t transaction = seed();
    const std::string request = BuildBootpRequest(identity_.Mac, transaction);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(kServerPort);
    server.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    bool got = false;
    // An empty stop function means there is no giving up. Otherwise stop is asked before each
    // request, not during the wait. A send that fails is not counted and is tried again after the
    // wait.
    while (!got && !(stop && stop())) {
        if (sendto(fd, request.data(), request.size(), MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr*>(&server),
                   sizeof server) == static_cast<ssize_t>(request.size()))
            ++sent_;
        pollfd watched{fd, POLLIN, 0};
        // Datagrams that ReadBootpReply refuses are dropped here without a new request.
        while (!got && poll(&watched, 1, static_cast<int>(kBootpRetryMs)) > 0) {
            char bytes[kLargestDatagram];
            ssize_t size = recv(fd, bytes, sizeof bytes, 0);
            if (size > 0)
                got = ReadBootpReply(std::string(bytes, static_cast<std::size_t>(size)),
                                     identity_.Mac, transaction, offered);
        }
    }
    close(fd);
    if (!got) error = "BOOTP client: stopped before a reply came";
    return got;
}

bool BootpClient::TakeAddress(const in_addr& address, std::string& error) const
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, interface_.c_str(), IFNAMSIZ - 1);
    // Address and netmask share one union in ifreq, so value serves both calls.
    auto* value = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    value->sin_family = AF_INET;
    value->sin_addr = address;
    bool done = fd >= 0 && ioctl(fd, SIOCSIFADDR, &request) == 0;
    // The mask follows the address because Linux gives a newly set address a default mask. A
    // prefix of 24 shifts by 8 bits and leaves 0xFFFFFF00.
    value->sin_addr.s_addr = htonl(~0u << (32 - kBootpAssumedPrefix));
    done = done && ioctl(fd, SIOCSIFNETMASK, &request) == 0;
    if (!done) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        error = std::string("BOOTP client: cannot put ") + text + " on " + interface_ + ": " +
                std::strerror(errno);
    }
    if (fd >= 0) close(fd);
    return done;
}

}  // namespace ctlsim
