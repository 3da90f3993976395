#pragma once
// A controller without an address: it broadcasts BOOTP requests from its MAC out of one
// network interface until a reply for that MAC arrives, then puts the offered address on
// the interface, so that it answers ARP there and can be reached at it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <netinet/in.h>

#include "sim/ControllerIdentity.h"

namespace ctlsim {

// Between two requests while no reply came.
constexpr std::uint32_t kBootpRetryMs = 1000;
// A BOOTP reply carries no netmask here; the controller takes its network as this prefix.
constexpr int kBootpAssumedPrefix = 24;
constexpr std::size_t kBootpRequestSize = 300;

// Builds the request of this MAC and transaction id (op 1, Ethernet, broadcast flag, the
// magic cookie and the end option).
std::string BuildBootpRequest(const std::array<std::uint8_t, 6>& mac, std::uint32_t transaction);
// The offered address when datagram is a reply to this MAC and transaction.
bool ReadBootpReply(const std::string& datagram, const std::array<std::uint8_t, 6>& mac,
                    std::uint32_t transaction, in_addr& offered);

class BootpClient
{
public:
    BootpClient(const ControllerIdentity& identity, const std::string& interfaceName);

    // Requests until a reply comes or stop() says to give up; false with the reason then.
    bool Obtain(in_addr& offered, const std::function<bool()>& stop, std::string& error);
    // Puts address/kBootpAssumedPrefix on the interface.
    bool TakeAddress(const in_addr& address, std::string& error) const;
    std::size_t RequestsSent() const { return sent_; }

private:
    int OpenSocket(std::string& error) const;

    ControllerIdentity identity_;
    std::string interface_;
    std::size_t sent_ = 0;
};

}  // namespace ctlsim
