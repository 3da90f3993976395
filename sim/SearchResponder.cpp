/*
 * A background thread waits on a multicast socket, hands the non-empty datagrams to the controller
 * and replies to one exact query. Start opens the descriptors and joins the group before the
 * thread exists, and Stop wakes and joins the thread before closing them, so the loop never has a
 * descriptor closed under it. The eventfd is there to end a poll that has no timeout.
 */
#include "sim/SearchResponder.h"

#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ctlsim {

namespace {

constexpr std::uint8_t kRevisionQuery[] = {0x12, 0x16, 0x0D};
constexpr std::size_t kLargestDatagram = 1024;

}  // namespace

SearchResponder::SearchResponder(Controller& controller, const std::string& address)
    : controller_(controller), addressText_(address)
{}

SearchResponder::~SearchResponder()
{
    Stop();
}

bool SearchResponder::Start(std::string& error)
{
    in_addr group{};
    if (inet_pton(AF_INET, addressText_.c_str(), &address_) != 1 ||
        inet_pton(AF_INET, kSearchGroupAddress, &group) != 1) {
        error = "search responder: bad address " + addressText_;
        return false;
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Bound to the group itself: only search datagrams arrive here, and the command port of
    // the controller's own address stays free for the Ethernet front end.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kSearchGroupPort);
    local.sin_addr = group;
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    membership.imr_interface = address_;
    if (socket_ < 0 || wake_ < 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        // Built before Stop runs, since its close calls may change errno.
        error = std::string("search responder: cannot join ") + kSearchGroupAddress + " on " +
                addressText_ + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SearchResponder::Stop()
{
    // Set before the write, so the loop finds it true once poll returns. After a failed Start
    // there is no thread to join and either descriptor may be -1, hence the checks.
    stopping_ = true;
    if (wake_ >= 0) {
        std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) close(socket_);
    if (wake_ >= 0) close(wake_);
    socket_ = wake_ = -1;
}

void SearchResponder::Loop()
{
    while (!stopping_) {
        pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // A wake skips the socket and goes back to the loop condition.
        if (poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN)) continue;
        char bytes[kLargestDatagram];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got =
            recvfrom(socket_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) continue;
        std::string datagram(bytes, static_cast<std::size_t>(got));
        // Recorded only: no command channel belongs to the group.
        controller_.Receive(kNoChannel, kSearchVia, datagram);
        // The length counts too: the three bytes with anything after them are recorded but not
        // answered.
        if (datagram ==
            std::string(reinterpret_cast<const char*>(kRevisionQuery), sizeof kRevisionQuery))
            Answer(from);
    }
}

// From the controller's own address, whatever route the reply takes.
void SearchResponder::Answer(const sockaddr_in& to)
{
    const std::string text = controller_.GetIdentity().RevisionText() + "\r\n:";
    iovec part{const_cast<char*>(text.data()), text.size()};
    // Aligned because the bytes are accessed as a cmsghdr. CMSG_SPACE includes the trailing
    // padding, while cmsg_len below takes CMSG_LEN, which leaves it out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // The socket is bound to a multicast address, which cannot be a source, so the sending address
    // is named with each message.
    info.ipi_spec_dst = address_;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    // Counts the replies the kernel took, which does not prove delivery.
    if (sendmsg(socket_, &message, MSG_NOSIGNAL) >= 0) ++answered_;
}

}  // namespace ctlsim
