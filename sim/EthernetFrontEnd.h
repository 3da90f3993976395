#pragma once
// The controller's Ethernet side: a TCP command stream and UDP commands on the command
// port (23), and UDP on every port of the event range (2000 to 6999), where the service
// reaches its event handle ("WH") and sends its keep-alive. Each TCP connection and each
// UDP peer address is one channel with its own handle letter. Replies leave the way the
// command came (from the same local port); unsolicited output to a UDP peer leaves from
// the event port that peer last used, or from a spare port, never from the command port.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "sim/Controller.h"
#include "sim/SimOutput.h"

namespace ctlsim {

struct EthernetConfig {
    std::string Address = "127.0.0.1";    // IPv4 address to listen on
    std::uint16_t CommandPort = 23;       // 0: any free port (tests)
    std::uint16_t FirstEventPort = 2000;  // 0: no event ports
    std::uint16_t LastEventPort = 6999;
};

// Largest datagram the controller sends; longer output goes out in several.
constexpr std::size_t kMaxDatagram = 450;

class EthernetFrontEnd : private SimOutput
{
public:
    EthernetFrontEnd(Controller& controller, const EthernetConfig& config);
    ~EthernetFrontEnd() override;
    EthernetFrontEnd(const EthernetFrontEnd&) = delete;
    EthernetFrontEnd& operator=(const EthernetFrontEnd&) = delete;

    // Binds every socket and starts the loop; false with the reason when the command port
    // cannot be had. Event ports that cannot be bound are counted, not fatal.
    bool Start(std::string& error);
    void Stop();

    std::uint16_t CommandPort() const { return commandPort_; }
    std::size_t EventPortsBound() const { return eventPortsBound_; }
    std::size_t EventPortsFailed() const { return eventPortsFailed_; }

private:
    struct Peer {
        sockaddr_in Address{};
        int EventSocket = -1;  // the event-range socket the peer last used, -1 when none yet
    };

    // SimOutput
    void SendReply(ChannelId channel, ViaTag via, const std::string& bytes) override;
    void SendUnsolicited(ChannelId channel, UnsolicitedKind kind,
                         const std::string& bytes) override;
    void CloseChannel(ChannelId channel) override;
    void Wake() override;

    bool BindCommandSockets(std::string& error);
    void BindEventPorts();
    int BindUdp(std::uint16_t port);
    bool Watch(int fd, std::uint64_t tag);
    void Loop();
    void OnEvent(std::uint64_t tag);
    void AcceptConnection();
    void ReadStream(int fd);
    void ReadDatagram(int fd, ViaTag via);
    ChannelId PeerChannel(const sockaddr_in& from, int fd, ViaTag via, const std::string& bytes);
    void SendDatagrams(int fd, const sockaddr_in& to, const std::string& bytes);
    void SendStream(int fd, const std::string& bytes);
    void CloseAll();

    Controller& controller_;
    EthernetConfig config_;
    in_addr address_{};
    std::uint16_t commandPort_ = 0;
    int epoll_ = -1;
    int wake_ = -1;
    int listener_ = -1;
    int commandUdp_ = -1;
    int spareUdp_ = -1;  // unsolicited output to peers that used no event port
    std::map<std::uint16_t, int> eventSockets_;  // local port -> socket, the spare one included
    std::map<int, std::uint16_t> eventPorts_;    // socket -> local port
    std::size_t eventPortsBound_ = 0;
    std::size_t eventPortsFailed_ = 0;

    std::mutex lock_;                   // guards the channel maps below
    std::map<ChannelId, int> streams_;  // TCP channel -> connection socket
    std::map<int, ChannelId> streamChannels_;
    std::map<ChannelId, Peer> peers_;                  // UDP channel -> peer
    std::map<std::uint64_t, ChannelId> peerChannels_;  // address and port -> UDP channel

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool neighbourPublished_ = false;  // our hardware address is published (LoopbackNeighbours)
};

// Raises the soft descriptor limit (and the hard one, where allowed) to at least `wanted`.
bool RaiseDescriptorLimit(std::uint64_t wanted);

}  // namespace ctlsim
