#pragma once
// What a front end (Ethernet, later serial and PCI) implements so that the transport-free
// controller can answer and talk on its own.

#include <cstdint>
#include <string>

namespace ctlsim {

// A front end's link to one peer: a TCP connection, or one UDP peer address.
using ChannelId = std::uint32_t;
constexpr ChannelId kNoChannel = 0;

// The way a command came in, handed back with its reply. 0 is the front end's command port;
// any other value is the front end's own tag (the Ethernet front end uses the local port).
using ViaTag = std::uint16_t;
constexpr ViaTag kViaCommandPort = 0;

// Output the controller sends without being asked.
enum class UnsolicitedKind {
    Message,
    Interrupt,
    DataRecord
};

class SimOutput
{
public:
    virtual ~SimOutput() = default;
    // Bytes answering a command (or a stray response), to go back the way `via` names.
    virtual void SendReply(ChannelId channel, ViaTag via, const std::string& bytes) = 0;
    // Output sent on the controller's own account to the peer behind `channel`.
    virtual void SendUnsolicited(ChannelId channel, UnsolicitedKind kind,
                                 const std::string& bytes) = 0;
    // The controller let go of the channel's handle: a stream is closed, a datagram peer forgotten.
    virtual void CloseChannel(ChannelId channel) = 0;
    // Something became due or was queued from another thread: the front end should call
    // Controller::Poll soon. May be called from any thread.
    virtual void Wake() = 0;
};

}  // namespace ctlsim
