#pragma once
// What the discovery and BOOTP session tests share: a person's text session on port 8000, the
// binary client of the suite (tests/sim/BinaryClient.h), and a raw BOOTP request sent from
// the other namespace of a veth pair, as a controller without an address sends it.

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

#include "../sim/BinaryClient.h"
#include "ProtocolCodes.h"

namespace discovery {

constexpr int kAnswerWaitMs = 15000;  // a LIST waits for the search and its ARP probes
// The prompt after an answer's last line (a bare "] " also occurs inside answers).
constexpr char kPrompt[] = "\r\n] ";

// A person at a terminal: types lines, reads what comes back.
class TextSession {
public:
    TextSession()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = binclient::LoopbackAddress("127.0.0.1", tervo::CLIENT_TCP_PORT);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TextSession() { ::close(fd_); }
    TextSession(const TextSession&) = delete;
    TextSession& operator=(const TextSession&) = delete;

    bool Connected() const { return connected_; }
    void Type(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Everything received until `text` has come (inclusive), or what came before the time-out.
    std::string ReadUntil(const std::string& text, int timeoutMs = kAnswerWaitMs)
    {
        binclient::WaitFor([&] { return Pull(text); }, timeoutMs);
        const std::size_t at = pending_.find(text);
        if (at == std::string::npos) return Take(pending_.size());
        return Take(at + text.size());
    }
    // The line typed, and the answer up to the prompt.
    std::string Ask(const std::string& line, int timeoutMs = kAnswerWaitMs)
    {
        Type(line);
        return ReadUntil(kPrompt, timeoutMs);
    }
    // What arrived within quietMs, without waiting for anything in particular.
    std::string ReadQuiet(int quietMs)
    {
        binclient::WaitFor([&] { return Pull(std::string(1, '\0')); }, quietMs);
        return Take(pending_.size());
    }

private:
    bool Pull(const std::string& wanted)
    {
        char buffer[2048];
        while (binclient::WaitReadable(fd_, 10)) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
        return pending_.find(wanted) != std::string::npos;
    }
    std::string Take(std::size_t size)
    {
        std::string read = pending_.substr(0, size);
        pending_.erase(0, size);
        return read;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// The events of one binary client until none has come for quietMs.
inline std::vector<binclient::Event> DrainEvents(binclient::BinaryClient& client, int quietMs = 300)
{
    std::vector<binclient::Event> events;
    binclient::Event event;
    while (client.NextEvent(event, quietMs)) events.push_back(event);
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
        sockaddr_in local = binclient::LoopbackAddress("0.0.0.0", 68);
        sockaddr_in server = binclient::LoopbackAddress("255.255.255.255", 67);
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
    for (int i = 0; i < 6; ++i) packet[28 + i] = static_cast<char>(mac[i]);
    const char cookie[] = {99, static_cast<char>(130), 83, 99};
    packet.replace(236, 4, cookie, 4);
    return packet;
}

}  // namespace discovery
