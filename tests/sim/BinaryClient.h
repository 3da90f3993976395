/*
 * Drives the service over two sockets and hands back plain Reply and Event values. Open has to
 * succeed first, because it creates the sockets and learns the id that the event registration
 * sends. After that each Request writes one packet and reads its answer from the same TCP stream;
 * answers are not matched to requests by id, so calls must not overlap. Events come separately
 * over UDP and wait in the socket until NextEvent or WaitEvent fetches them. The object owns both
 * descriptors and closes them when destroyed, which is why it cannot be copied.
 */
#pragma once
// A program's side of the service's client channel, as the suite opens it: TCP port 8000 in
// binary mode, the session id from INFO ID, and a UDP socket registered on port 8002 for the
// events. Every read has a time limit, so no test or benchmark can hang on it.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ClientInfoRecord.h"
#include "EventPacket.h"
#include "ProtocolCodes.h"
#include "TervoProtocol.h"

namespace binclient {

constexpr int kReplyWaitMs = 10000;   // generous: a connect alone takes about a second

// Received turns true once one whole packet has come. Error and Header are those of the last
// packet read, while Data joins the payloads of all of them.
struct Reply {
    bool Received = false;
    TervoError Error = 0;
    tervo::DataHeader Header{};
    std::string Data;
};

struct Event {
    tervo::EventPacket Packet;
    std::string Data;
};

// The address must be in dotted form, as inet_pton resolves no names. Port 0 lets the system
// choose a free port on bind.
inline sockaddr_in LoopbackAddress(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// Also true when the peer hung up, since poll reports that too; the recv that follows then tells
// the close from data. A timeout and a failed poll both give false.
inline bool WaitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

// Polls the condition every few milliseconds until it holds or timeoutMs pass.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs)
{
    // Counts the sleeps, not the clock, so the time the condition itself takes comes on top. A
    // limit of 25 checks at about 0, 10 and 20 ms and once more after the last sleep.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) return true;
        usleep(10000);
    }
    return condition();
}

class BinaryClient {
public:
    BinaryClient() = default;
    ~BinaryClient()
    {
        if (tcp_ >= 0) close(tcp_);
        if (udp_ >= 0) close(udp_);
    }
    BinaryClient(const BinaryClient&) = delete;
    BinaryClient& operator=(const BinaryClient&) = delete;

    // Connects, switches to binary mode, learns the id and registers the event socket.
    bool Open(const char* serviceIp = "127.0.0.1")
    {
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Small requests go out at once instead of waiting to be merged with later ones, which
        // would distort timings.
        setsockopt(tcp_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in service = LoopbackAddress(serviceIp, tervo::CLIENT_TCP_PORT);
        if (connect(tcp_, reinterpret_cast<sockaddr*>(&service), sizeof service) != 0) return false;
        const char binary[] = "binary\r";
        // The size leaves out the string's ending zero. MSG_NOSIGNAL turns a closed connection
        // into an error return instead of a SIGPIPE that ends the test program.
        send(tcp_, binary, sizeof binary - 1, MSG_NOSIGNAL);
        if (!ReadReply().Received) return false;
        Reply info = Request(tervo::CMD_INFO, tervo::TYPE_ID, tervo::IO_SERVER_REQUEST, 0, "");
        tervo::ClientInfoFields fields;
        if (!info.Received ||
            !tervo::DecodeClientInfo(reinterpret_cast<const std::uint8_t*>(info.Data.data()),
                                     static_cast<int>(info.Data.size()), fields))
            return false;
        id_ = fields.Id;
        return RegisterEvents(serviceIp);
    }

    TervoId Id() const { return id_; }

    // One request written in one call, and its reply.
    Reply Request(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode, std::uint16_t wait,
                  const std::string& data, int timeoutMs = kReplyWaitMs)
    {
        std::vector<std::uint8_t> packet(tervo::kPacketHeaderSize + data.size());
        tervo::WritePreamble(tervo::MakePreamble(tervo::PKT_DATA, 0), packet.data());
        tervo::DataHeader header{};
        header.Cmd = cmd;
        header.Type = type;
        header.IoMode = ioMode;
        // The first request, made inside Open, carries 1; the 8-bit counter goes from 255 back to
        // 0.
        header.Id = ++sequence_;
        header.Wait = wait;
        // The field has 16 bits, so data must not exceed 65535 bytes.
        header.DataSize = static_cast<std::uint16_t>(data.size());
        tervo::WriteDataHeader(header, packet.data() + tervo::kPreambleSize);
        if (!data.empty()) std::memcpy(packet.data() + tervo::kPacketHeaderSize, data.data(), data.size());
        send(tcp_, packet.data(), packet.size(), MSG_NOSIGNAL);
        return ReadReply(timeoutMs);
    }

    Reply Connect(const std::string& connection)
    {
        return Request(tervo::CMD_CONNECT, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, connection);
    }
    Reply Disconnect()
    {
        return Request(tervo::CMD_DISCONNECT, tervo::TYPE_CLIENT, tervo::IO_SERVER_REQUEST, 0, "");
    }
    // The wait travels to the service in the header, while timeoutMs limits only the reads on this
    // side.
    Reply Command(const std::string& line, std::uint16_t wait = tervo::WAIT_DEFAULT,
                  std::uint8_t ioMode = tervo::IO_NORMAL, int timeoutMs = kReplyWaitMs)
    {
        return Request(tervo::CMD_DATA, tervo::TYPE_NORMAL, ioMode, wait, line, timeoutMs);
    }

    // The next event datagram within timeoutMs; false when none came.
    bool NextEvent(Event& event, int timeoutMs)
    {
        if (!WaitReadable(udp_, timeoutMs)) return false;
        std::uint8_t datagram[tervo::kMaxEventDatagram];
        const ssize_t got = recv(udp_, datagram, sizeof datagram, 0);
        const std::uint8_t* data = nullptr;
        if (got <= 0 ||
            !tervo::ReadEventDatagram(datagram, static_cast<std::size_t>(got), event.Packet, data))
            return false;
        // Copies the payload, because data points into the local datagram buffer.
        event.Data.assign(reinterpret_cast<const char*>(data), event.Packet.DataSize);
        return true;
    }

    // Waits for the first event of the given code, skipping others; false when none came.
    bool WaitEvent(TervoEvent code, Event& event, int timeoutMs = kReplyWaitMs)
    {
        // Each turn uses up 50 ms of the limit even if an event came at once, so the default 10000
        // ms allows at most 200 datagrams. On failure the event may hold a skipped one.
        for (int left = timeoutMs; left > 0; left -= 50) {
            if (NextEvent(event, 50) && event.Packet.Event == code) return true;
        }
        return false;
    }

    // True when the service closed the TCP connection within timeoutMs.
    bool ClosedByService(int timeoutMs)
    {
        if (!WaitReadable(tcp_, timeoutMs)) return false;
        char byte = 0;
        // Peeking leaves the byte for the next read. Only an orderly close gives 0, so an unread
        // reply makes this false.
        return recv(tcp_, &byte, 1, MSG_PEEK) == 0;
    }

    int EventSocket() const { return udp_; }

private:
    // TCP may deliver the bytes in pieces, so it loops until size is reached. The time limit holds
    // for each wait, not for the whole, and bytes read before a failure are gone from the stream.
    bool ReadExactly(void* buffer, std::size_t size, int timeoutMs)
    {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (!WaitReadable(tcp_, timeoutMs)) return false;
            const ssize_t got = recv(tcp_, bytes + done, size - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // One reply, joined over its packets (a reply longer than 5120 bytes comes in several).
    Reply ReadReply(int timeoutMs = kReplyWaitMs)
    {
        Reply reply;
        for (;;) {
            std::uint8_t head[tervo::kPacketHeaderSize];
            if (!ReadExactly(head, tervo::kPreambleSize, timeoutMs)) return reply;
            tervo::PacketPreamble preamble{};
            tervo::ReadPreamble(head, tervo::kPreambleSize, preamble);
            reply.Error = preamble.Error;
            // Any other marker means the preamble is the whole answer, with its result in Error.
            if (preamble.Marker != tervo::PKT_DATA) {
                reply.Received = true;
                return reply;
            }
            if (!ReadExactly(head + tervo::kPreambleSize, tervo::kDataHeaderSize, timeoutMs)) return reply;
            tervo::ReadDataHeader(head + tervo::kPreambleSize, tervo::kDataHeaderSize, reply.Header);
            std::string data(reply.Header.DataSize, '\0');
            if (!data.empty() && !ReadExactly(&data[0], data.size(), timeoutMs)) return reply;
            reply.Data += data;
            reply.Received = true;
            // A short packet is the last one. A full one may be followed by more, so 50 ms of
            // silence ends the reply: 12000 bytes come as 5120, 5120 and 1760, while exactly 5120
            // end by the silence.
            if (reply.Header.DataSize < kPacketDataLimit || !WaitReadable(tcp_, 50)) return reply;
        }
    }

    bool RegisterEvents(const char* serviceIp)
    {
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = LoopbackAddress(serviceIp, 0);
        if (bind(udp_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
        // Asks for 4 MiB so that a burst of events can wait while the test is busy; the system may
        // grant less.
        const int size = 4 * 1024 * 1024;
        setsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        const std::string digits = std::to_string(id_);
        sockaddr_in listener = LoopbackAddress(serviceIp, tervo::CLIENT_EVENT_PORT);
        sendto(udp_, digits.data(), digits.size(), 0, reinterpret_cast<sockaddr*>(&listener),
               sizeof listener);
        Event answer;
        // The first datagram has to be the port assignment; another event here makes Open fail.
        return NextEvent(answer, kReplyWaitMs) && answer.Packet.Event == tervo::EVT_EVENT_PORT_ASSIGNED;
    }

    static constexpr std::uint16_t kPacketDataLimit = 5120;
    int tcp_ = -1;
    int udp_ = -1;
    TervoId id_ = 0;
    std::uint8_t sequence_ = 0;
};

}  // namespace binclient
