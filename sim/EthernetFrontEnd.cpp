/*
 * Carries a Controller over TCP and UDP on one IPv4 address. Start binds the sockets and runs Loop
 * on its own thread; each epoll event brings a tag that tells OnEvent which socket to read, and
 * the bytes go to the controller under a channel id. Output returns through SendReply,
 * SendUnsolicited and CloseChannel, which look the channel up in the stream and peer maps. lock_
 * guards those maps and is released before any call into the controller, because the controller
 * holds its own lock while it sends: taking the two in the opposite order could deadlock.
 */
#include "sim/EthernetFrontEnd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devicelink/LoopbackNeighbours.h"

namespace ctlsim {

namespace {

enum TagKind : std::uint64_t {
    TAG_WAKE = 1,
    TAG_LISTENER,
    TAG_COMMAND_UDP,
    TAG_EVENT_UDP,
    TAG_STREAM
};

constexpr int kListenBacklog = 16;
constexpr int kMaxEvents = 64;
// More than the largest UDP payload over IPv4 (65507 bytes), so no datagram is truncated.
constexpr std::size_t kReceiveBuffer = 65536;
constexpr int kSendTimeoutMs = 1000;
// Descriptors beyond the event ports: listener, streams, epoll, spare sockets.
constexpr std::uint64_t kDescriptorReserve = 128;

// The kind sits in the upper 32 bits and a descriptor, or 0, in the lower: stream descriptor 9
// gives 0x0000000500000009. OnEvent takes it apart again.
std::uint64_t Tag(TagKind kind, std::uint32_t value)
{
    return (std::uint64_t(kind) << 32) | value;
}

// Address and port stay in network byte order, since the key is only compared. Together they fill
// 48 bits, so two different peers never share one.
std::uint64_t PeerKey(const sockaddr_in& address)
{
    return (std::uint64_t(address.sin_addr.s_addr) << 16) | address.sin_port;
}

sockaddr_in MakeAddress(in_addr address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(port);
    return result;
}

std::uint16_t LocalPort(int fd)
{
    // Asking the system is what turns a bind to port 0 into the real port number.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

void SetSendTimeout(int fd)
{
    // 1000 ms splits into 1 s and 0 microseconds. Without the limit, a peer that stops reading
    // could block a send indefinitely while lock_ is held.
    timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace

bool RaiseDescriptorLimit(std::uint64_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= wanted) return true;
    // Raising the hard limit needs privileges. When that is refused, the soft limit still goes up
    // to the hard one, but the result is false because the wanted number was not reached.
    if (limit.rlim_max < wanted) {
        rlimit raised{wanted, wanted};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        return false;
    }
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

EthernetFrontEnd::EthernetFrontEnd(Controller& controller, const EthernetConfig& config)
    : controller_(controller), config_(config)
{}

EthernetFrontEnd::~EthernetFrontEnd()
{
    Stop();
}

bool EthernetFrontEnd::Start(std::string& error)
{
    if (inet_pton(AF_INET, config_.Address.c_str(), &address_) != 1) {
        error = "not an IPv4 address: " + config_.Address;
        return false;
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0 || !Watch(wake_, Tag(TAG_WAKE, 0))) {
        error = std::string("cannot set up the event loop: ") + std::strerror(errno);
        CloseAll();
        return false;
    }
    if (!BindCommandSockets(error)) {
        CloseAll();
        return false;
    }
    // Comes after the command sockets, because it skips commandPort_, which is known only once
    // they are bound.
    BindEventPorts();
    // The service learns a controller's serial number from its hardware address, which no
    // loopback link carries: published for it where TERVO_NEIGHBOUR_DIR says.
    neighbourPublished_ =
        platform::LoopbackNeighbours().Publish(config_.Address, controller_.GetIdentity().Mac);
    // Set before the thread starts, so the first replies already have somewhere to go.
    controller_.SetOutput(this);
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void EthernetFrontEnd::Stop()
{
    if (thread_.joinable()) {
        // The flag goes first: the loop may be waiting without a timeout, and once Wake ends that
        // wait it must find the flag set.
        stopping_ = true;
        Wake();
        thread_.join();
    }
    // The output is detached before the sockets close, so the controller no longer sends to
    // descriptors that are going away.
    controller_.SetOutput(nullptr);
    CloseAll();
    if (neighbourPublished_) platform::LoopbackNeighbours().Withdraw(config_.Address);
    neighbourPublished_ = false;
}

bool EthernetFrontEnd::BindCommandSockets(std::string& error)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    // Lets a restarted simulator bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = MakeAddress(address_, config_.CommandPort);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, kListenBacklog) != 0) {
        error = "cannot listen on TCP " + config_.Address + ":" +
                std::to_string(config_.CommandPort) + ": " + std::strerror(errno);
        return false;
    }
    // With CommandPort 0 the system picks the TCP port; reading it back gives UDP the same number.
    commandPort_ = LocalPort(listener_);
    commandUdp_ = BindUdp(commandPort_);
    if (commandUdp_ < 0) {
        error = "cannot bind UDP " + config_.Address + ":" + std::to_string(commandPort_) + ": " +
                std::strerror(errno);
        return false;
    }
    spareUdp_ = BindUdp(0);
    if (spareUdp_ < 0) {
        error =
            std::string("cannot bind a UDP port for unsolicited output: ") + std::strerror(errno);
        return false;
    }
    // The spare socket is entered like an event port, so datagrams sent to it are read and
    // answered through it.
    eventSockets_[LocalPort(spareUdp_)] = spareUdp_;
    eventPorts_[spareUdp_] = LocalPort(spareUdp_);
    return Watch(listener_, Tag(TAG_LISTENER, 0)) && Watch(commandUdp_, Tag(TAG_COMMAND_UDP, 0)) &&
           Watch(spareUdp_, Tag(TAG_EVENT_UDP, static_cast<std::uint32_t>(spareUdp_)));
}

void EthernetFrontEnd::BindEventPorts()
{
    if (!config_.FirstEventPort || config_.LastEventPort < config_.FirstEventPort) return;
    // Both ends count: 5000 to 5009 is 10 ports.
    std::uint64_t count = config_.LastEventPort - config_.FirstEventPort + 1u;
    RaiseDescriptorLimit(count + kDescriptorReserve);
    // The counter is wider than a port number, so the loop still ends when the last port is 65535.
    for (std::uint32_t port = config_.FirstEventPort; port <= config_.LastEventPort; ++port) {
        if (port == commandPort_) continue;
        int fd = BindUdp(static_cast<std::uint16_t>(port));
        if (fd < 0 || !Watch(fd, Tag(TAG_EVENT_UDP, static_cast<std::uint32_t>(fd)))) {
            if (fd >= 0) close(fd);
            // A port that cannot be used is counted and skipped; the front end starts without it.
            ++eventPortsFailed_;
            continue;
        }
        eventSockets_[static_cast<std::uint16_t>(port)] = fd;
        ++eventPortsBound_;
        eventPorts_[fd] = static_cast<std::uint16_t>(port);
    }
}

int EthernetFrontEnd::BindUdp(std::uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address = MakeAddress(address_, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and the caller builds its error text from it.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool EthernetFrontEnd::Watch(int fd, std::uint64_t tag)
{
    epoll_event event{};
    // Level-triggered: whatever a handler leaves unread is reported again on the next wait, so one
    // read per event is enough.
    event.events = EPOLLIN;
    event.data.u64 = tag;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
}

void EthernetFrontEnd::Loop()
{
    epoll_event events[kMaxEvents];
    while (!stopping_) {
        std::uint64_t due = controller_.NextDueMs();
        std::uint64_t now = controller_.Now();
        // Due at 250 with the clock at 100 waits 150 ms, and something overdue waits 0. The cap of
        // 1000 ms also keeps the value within an int. With nothing due, only an event, such as
        // Wake, ends the wait.
        int timeout =
            due == kNothingDue
                ? -1
                : static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, 1000));
        int count = epoll_wait(epoll_, events, kMaxEvents, timeout);
        for (int i = 0; i < count && !stopping_; ++i)
            OnEvent(events[i].data.u64);
        // Runs after every wait, even one that timed out or was interrupted, and the next round
        // asks for the due time afresh.
        controller_.Poll();
    }
}

void EthernetFrontEnd::OnEvent(std::uint64_t tag)
{
    std::uint32_t value = static_cast<std::uint32_t>(tag & 0xFFFFFFFFu);
    switch (static_cast<TagKind>(tag >> 32)) {
    case TAG_WAKE: {
        // The read sets the eventfd's counter back to zero; otherwise it would stay ready and the
        // loop would spin. Several wakes collapse into one read.
        std::uint64_t ignored = 0;
        (void)!read(wake_, &ignored, sizeof ignored);
        break;
    }
    case TAG_LISTENER:
        AcceptConnection();
        break;
    case TAG_COMMAND_UDP:
        ReadDatagram(commandUdp_, kViaCommandPort);
        break;
    case TAG_EVENT_UDP: {
        auto port = eventPorts_.find(static_cast<int>(value));
        // The local port becomes the via tag, by which SendReply answers from the port that was
        // addressed.
        if (port != eventPorts_.end()) ReadDatagram(port->first, port->second);
        break;
    }
    case TAG_STREAM:
        ReadStream(static_cast<int>(value));
        break;
    }
}

void EthernetFrontEnd::AcceptConnection()
{
    // The stream stays blocking, so that SendStream can wait for room; ReadStream asks for a
    // non-blocking read itself.
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ChannelId channel = controller_.OpenChannel(ChannelKind::Stream);
    // No free handle (or the link is down): the controller takes no ninth connection.
    if (channel == kNoChannel || !Watch(fd, Tag(TAG_STREAM, static_cast<std::uint32_t>(fd)))) {
        // The channel already holds a handle, which must be given back when the stream cannot be
        // watched.
        if (channel != kNoChannel) controller_.CloseChannel(channel);
        close(fd);
        return;
    }
    int on = 1;
    // Short replies go out at once instead of waiting to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SetSendTimeout(fd);
    std::lock_guard<std::mutex> guard(lock_);
    // The stream is watched before it is in the maps, but its events are handled by this same
    // thread, so none can be read in between.
    streams_[channel] = fd;
    streamChannels_[fd] = channel;
}

void EthernetFrontEnd::ReadStream(int fd)
{
    char buffer[4096];
    ssize_t got = 0;
    ChannelId channel = kNoChannel;
    {
        // Under the lock: another thread may close the stream (a dropped link) meanwhile.
        std::lock_guard<std::mutex> guard(lock_);
        auto found = streamChannels_.find(fd);
        if (found == streamChannels_.end()) return;
        channel = found->second;
        got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // Zero is the peer's orderly close and a negative result a broken connection; both end the
        // stream. It leaves epoll and both maps under the lock, so no other thread can send to or
        // close the descriptor afterwards.
        if (got <= 0) {
            epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
            streamChannels_.erase(found);
            streams_.erase(channel);
        }
    }
    if (got <= 0)
        controller_.CloseChannel(channel);
    else
        controller_.Receive(channel, kViaCommandPort,
                            std::string(buffer, static_cast<std::size_t>(got)));
}

void EthernetFrontEnd::ReadDatagram(int fd, ViaTag via)
{
    std::vector<char> buffer(kReceiveBuffer);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &size);
    // An empty datagram passes with got at 0; from an unknown sender it opens no channel.
    if (got < 0 || from.sin_family != AF_INET) return;
    std::string bytes(buffer.data(), static_cast<std::size_t>(got));
    ChannelId channel = PeerChannel(from, fd, via, bytes);
    controller_.Receive(channel, via, bytes);
}

// The channel of a datagram's sender, opened on its first datagram. A peer that sends
// nothing but keep-alive line feeds gets no handle: its bytes are only recorded.
ChannelId EthernetFrontEnd::PeerChannel(const sockaddr_in& from, int fd, ViaTag via,
                                        const std::string& bytes)
{
    std::uint64_t key = PeerKey(from);
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = peerChannels_.find(key);
        if (found != peerChannels_.end()) {
            // The event port a peer wrote to last becomes the source of its unsolicited output.
            if (via != kViaCommandPort) peers_[found->second].EventSocket = fd;
            return found->second;
        }
    }
    if (bytes.find_first_not_of('\n') == std::string::npos) return kNoChannel;
    // The lock is open between the search and this call, but peers are added only on the loop's
    // thread, so the same sender cannot be entered twice.
    ChannelId channel = controller_.OpenChannel(ChannelKind::Datagram);
    if (channel == kNoChannel) return kNoChannel;
    Peer peer;
    peer.Address = from;
    peer.EventSocket = via != kViaCommandPort ? fd : -1;
    std::lock_guard<std::mutex> guard(lock_);
    peers_[channel] = peer;
    peerChannels_[key] = channel;
    return channel;
}

void EthernetFrontEnd::SendReply(ChannelId channel, ViaTag via, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto stream = streams_.find(channel);
    if (stream != streams_.end()) return SendStream(stream->second, bytes);
    auto peer = peers_.find(channel);
    if (peer == peers_.end()) return;
    auto event = eventSockets_.find(via);
    // A via tag that matches no bound event port falls back to the spare socket.
    int fd = via == kViaCommandPort         ? commandUdp_
             : event != eventSockets_.end() ? event->second
                                            : spareUdp_;
    SendDatagrams(fd, peer->second.Address, bytes);
}

void EthernetFrontEnd::SendUnsolicited(ChannelId channel, UnsolicitedKind, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto stream = streams_.find(channel);
    if (stream != streams_.end()) return SendStream(stream->second, bytes);
    auto peer = peers_.find(channel);
    if (peer == peers_.end()) return;
    // EventSocket is -1 until the peer has written to an event port; until then the spare socket
    // serves.
    int fd = peer->second.EventSocket >= 0 ? peer->second.EventSocket : spareUdp_;
    SendDatagrams(fd, peer->second.Address, bytes);
}

void EthernetFrontEnd::CloseChannel(ChannelId channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto stream = streams_.find(channel);
    if (stream != streams_.end()) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, stream->second, nullptr);
        close(stream->second);
        streamChannels_.erase(stream->second);
        streams_.erase(stream);
        return;
    }
    auto peer = peers_.find(channel);
    if (peer != peers_.end()) {
        // With its key gone, the next datagram from the same address counts as a new peer and must
        // obtain a handle again.
        peerChannels_.erase(PeerKey(peer->second.Address));
        peers_.erase(peer);
    }
}

void EthernetFrontEnd::Wake()
{
    std::uint64_t one = 1;
    // The eventfd can be written from any thread; after CloseAll the descriptor is -1 and nothing
    // happens.
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
}

void EthernetFrontEnd::SendDatagrams(int fd, const sockaddr_in& to, const std::string& bytes)
{
    // Two and a half times kMaxDatagram leaves as three datagrams, the last one half full; empty
    // output sends none.
    for (std::size_t offset = 0; offset < bytes.size(); offset += kMaxDatagram) {
        std::size_t size = std::min(kMaxDatagram, bytes.size() - offset);
        sendto(fd, bytes.data() + offset, size, MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void EthernetFrontEnd::SendStream(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part, so the loop goes on from what was accepted. MSG_NOSIGNAL turns
        // a closed connection into an error instead of a SIGPIPE that would end the process. After
        // an error or a timeout the rest is given up.
        ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) return;
        sent += static_cast<std::size_t>(done);
    }
}

void EthernetFrontEnd::CloseAll()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& entry : streams_)
        close(entry.second);
    streams_.clear();
    streamChannels_.clear();
    peers_.clear();
    peerChannels_.clear();
    // The spare socket is in this map too, but it is closed through its own member below; closing
    // it twice could hit a descriptor reused meanwhile.
    for (auto& entry : eventSockets_)
        if (entry.second != spareUdp_) close(entry.second);
    eventSockets_.clear();
    eventPorts_.clear();
    // Each descriptor goes to -1, so a second call, such as the destructor's after an explicit
    // Stop, skips it.
    for (int* fd : {&listener_, &commandUdp_, &spareUdp_, &wake_, &epoll_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace ctlsim
