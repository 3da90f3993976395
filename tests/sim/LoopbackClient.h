#pragma once
// Scripted peers of the simulator over loopback: a TCP command stream and a UDP socket,
// each reading with time limits so no test can hang.

#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSockets.h"

namespace simtest {

constexpr int kReplyWaitMs = 2000;   // generous: the sim answers within a millisecond
constexpr int kQuietMs = 300;        // silence that shows nothing more is coming

class TcpClient {
public:
    TcpClient(const char* ip, std::uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = testsupport::Ipv4Address(ip, port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TcpClient() { close(fd_); }
    bool Connected() const { return connected_; }
    void Send(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `terminators` of ':', '?', '>' have come, or kReplyWaitMs pass.
    std::string ReadReply(int terminators = 1)
    {
        std::string all;
        int seen = 0;
        while (seen < terminators && testsupport::Readable(fd_, kReplyWaitMs)) {
            char buffer[2048];
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i)
                seen += buffer[i] == ':' || buffer[i] == '?' || buffer[i] == '>';
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }
    std::string Ask(const std::string& line, int terminators = 1)
    {
        Send(line);
        return ReadReply(terminators);
    }
    // Everything until the stream is quiet for kQuietMs.
    std::string ReadUntilQuiet()
    {
        std::string all;
        char buffer[2048];
        while (testsupport::Readable(fd_, kQuietMs)) {
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }
    // True when the peer closed the stream within kReplyWaitMs.
    bool ClosedByPeer()
    {
        char buffer[64];
        while (testsupport::Readable(fd_, kReplyWaitMs)) {
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

struct Datagram {
    std::string Bytes;
    std::uint16_t FromPort = 0;
};

class UdpClient {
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
        if (!testsupport::Readable(fd_, timeoutMs))
            return false;
        char buffer[4096];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            return false;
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
            if (allFromPort && datagram.FromPort != port)
                *allFromPort = false;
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
