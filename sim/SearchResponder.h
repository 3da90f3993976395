#pragma once
// The controller's side of the network search: it belongs to the search group on its own
// interface, answers the revision query with its revision text from its own address, and
// takes the search's closing datagram without answering. Every datagram it receives goes
// into the controller's transcript (via kSearchVia).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <netinet/in.h>

#include "sim/Controller.h"

namespace ctlsim {

constexpr const char* kSearchGroupAddress = "239.255.19.56";
constexpr std::uint16_t kSearchGroupPort = 23;
// Transcript tag of the datagrams the search group brought.
constexpr ViaTag kSearchVia = kSearchGroupPort;

class SearchResponder
{
public:
    // address: the controller's own IPv4 address; the group is joined on its interface.
    SearchResponder(Controller& controller, const std::string& address);
    ~SearchResponder();
    SearchResponder(const SearchResponder&) = delete;
    SearchResponder& operator=(const SearchResponder&) = delete;

    // Joins the group and starts answering; false with the reason when it cannot.
    bool Start(std::string& error);
    void Stop();
    std::size_t Answered() const { return answered_.load(); }

private:
    void Loop();
    void Answer(const sockaddr_in& to);

    Controller& controller_;
    std::string addressText_;
    in_addr address_{};
    int socket_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> answered_{0};
};

}  // namespace ctlsim
