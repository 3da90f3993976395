#pragma once
// What the discovery and BOOTP session tests share: the events a binary client has been sent,
// and a raw BOOTP request sent from the other namespace of a veth pair, as a controller
// without an address sends it.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/ProtocolCodes.h"
#include "support/BinaryClient.h"
#include "support/LoopbackSockets.h"

namespace discovery {

constexpr int kAnswerWaitMs = 15000;  // a LIST waits for the search and its ARP probes

// The events of one binary client until none has come for quietMs.
inline std::vector<binclient::Event> DrainEvents(binclient::BinaryClient& client, int quietMs = 300)
{
    std::vector<binclient::Event> events;
    binclient::Event event;
    while (client.NextEvent(event, quietMs))
        events.push_back(event);
    return events;
}

// One BOOTP request broadcast from port 68 of `device` in the namespace that `holder` keeps,
// by a child process (the test's own threads stay in the test's namespace). True when sent.
inline bool SendBootpFromPeer(pid_t holder, const char* device, const std::string& packet)
{
    const std::string ns = "/proc/" + std::to_string(holder) + "/ns/net";
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int space = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (space < 0 || ::setns(space, CLONE_NEWNET) != 0) ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in local = testsupport::Ipv4Address("0.0.0.0", 68);
        sockaddr_in server = testsupport::Ipv4Address("255.255.255.255", 67);
        const bool sent =
            fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device,
                         static_cast<socklen_t>(std::strlen(device))) == 0 &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&server),
                     sizeof server) == static_cast<ssize_t>(packet.size());
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A request of `size` bytes from this MAC (op 1, Ethernet, the magic cookie).
inline std::string BootpRequestFrom(const std::uint8_t* mac, std::size_t size)
{
    std::string packet(size, '\0');
    packet[0] = 1;
    packet[1] = 1;
    packet[2] = 6;
    for (int i = 0; i < 6; ++i)
        packet[28 + i] = static_cast<char>(mac[i]);
    const char cookie[] = {99, static_cast<char>(130), 83, 99};
    packet.replace(236, 4, cookie, 4);
    return packet;
}

}  // namespace discovery
