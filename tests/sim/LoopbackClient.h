#pragma once
// Scripted peers of the simulator over loopback: a TCP command stream and a UDP socket,
// each reading with time limits so no test can hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSockets.h"
#include "support/TcpPeer.h"

namespace simtest {

constexpr int kReplyWaitMs = 2000;  // generous: the sim answers within a millisecond
constexpr int kQuietMs = 300;       // silence that shows nothing more is coming

// The shared peer, reading the simulator's replies: a reply ends with a prompt (':'), an
// error mark ('?') or a download prompt ('>').
class TcpClient : public testsupport::TcpPeer
{
public:
    TcpClient(const char* ip, std::uint16_t port) : TcpPeer(ip, port) {}
    // Reads until `terminators` of ':', '?', '>' have come, or the stream stays quiet for
    // kReplyWaitMs; what comes after the last of them stays for the next read.
    std::string ReadReply(int terminators = 1)
    {
        std::size_t end = EndOfReply(terminators);
        while (end == std::string::npos && Fill(kReplyWaitMs))
            end = EndOfReply(terminators);
        return Take(end == std::string::npos ? Buffered().size() : end);
    }
    std::string Ask(const std::string& line, int terminators = 1)
    {
        Send(line);
        return ReadReply(terminators);
    }
    // Everything until the stream is quiet for kQuietMs.
    std::string ReadUntilQuiet() { return ReadQuiet(kQuietMs); }
    // True when the peer closed the stream within kReplyWaitMs.
    bool ClosedByPeer() { return WaitEnd(kReplyWaitMs); }

private:
    // The size of the reply that ends with the terminators-th terminator kept; npos before it came.
    std::size_t EndOfReply(int terminators) const
    {
        int seen = 0;
        const std::string& kept = Buffered();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            seen += kept[i] == ':' || kept[i] == '?' || kept[i] == '>';
            if (seen == terminators) return i + 1;
        }
        return std::string::npos;
    }
};

struct Datagram {
    std::string Bytes;
    std::uint16_t FromPort = 0;
};

class UdpClient
{
public:
    UdpClient()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any = testsupport::Ipv4Address("127.0.0.1", 0);
        bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    }
    ~UdpClient() { close(fd_); }
    void SendTo(const char* ip, std::uint16_t port, const std::string& bytes)
    {
        sockaddr_in to = testsupport::Ipv4Address(ip, port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    bool Receive(Datagram& datagram, int timeoutMs = kReplyWaitMs)
    {
        if (!testsupport::Readable(fd_, timeoutMs)) return false;
        char buffer[4096];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t got =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) return false;
        datagram.Bytes.assign(buffer, static_cast<std::size_t>(got));
        datagram.FromPort = ntohs(from.sin_port);
        return true;
    }
    // Datagrams until `terminators` terminators came; every one must come from `port`.
    std::string ReadReplyFrom(std::uint16_t port, int terminators = 1, bool* allFromPort = nullptr)
    {
        std::string all;
        int seen = 0;
        Datagram datagram;
        while (seen < terminators && Receive(datagram)) {
            if (allFromPort && datagram.FromPort != port) *allFromPort = false;
            for (char c : datagram.Bytes)
                seen += c == ':' || c == '?' || c == '>';
            all += datagram.Bytes;
        }
        return all;
    }

private:
    int fd_ = -1;
};

}  // namespace simtest
