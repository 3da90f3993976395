/*
 * Speaks the service's binary packet protocol on one TCP socket and takes its events on one UDP
 * socket. Open has to succeed first: it switches the stream to binary, fetches the session id and
 * registers the UDP socket under that id. Send then writes a packet and returns, ReadReply takes
 * the next packet off the stream, and Request does both in turn. Replies are not matched to
 * requests by number, so those still due from earlier sends must be read before a Request can get
 * its own. WaitEvent queues the events it was not asked for.
 */
#pragma once
// A binary client of the service for the I/O-mode tests: unlike a plain request/reply client
// it can send without waiting and read the replies one by one, as a delay-mode stream (several
// partial replies to one request) and a paced transfer (requests sent ahead of their replies)
// need. Events are kept in arrival order. Every read has a time limit.

#include <cstdint>
#include <cstring>
#include <deque>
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

namespace modeclient {

constexpr int kReplyWaitMs = 15000;

// Received is true only for a packet that arrived whole. When it is false, Error and Header may
// already be filled from the part that did come, so test Received first.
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

inline sockaddr_in Address(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// Hang-ups and errors count as readable too, because poll reports them unasked. The recv that
// follows must therefore expect an end of stream or a failure. A failed poll counts as not
// readable.
inline bool Readable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

class ModeClient {
public:
    ModeClient() = default;
    ~ModeClient()
    {
        if (tcp_ >= 0) close(tcp_);
        if (udp_ >= 0) close(udp_);
    }
    // A copy would close the same two descriptors a second time.
    ModeClient(const ModeClient&) = delete;
    ModeClient& operator=(const ModeClient&) = delete;

    // Connects in binary mode, learns the session id and registers the event socket.
    bool Open()
    {
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Small packets go out at once instead of being held back until earlier ones are
        // acknowledged, which matters when requests are sent ahead of their replies.
        setsockopt(tcp_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in service = Address("127.0.0.1", tervo::CLIENT_TCP_PORT);
        if (connect(tcp_, reinterpret_cast<sockaddr*>(&service), sizeof service) != 0) return false;
        const char binary[] = "binary\r";
        // The size less one leaves out the terminating null, so 7 of the 8 bytes are sent.
        send(tcp_, binary, sizeof binary - 1, MSG_NOSIGNAL);
        // The answer to the mode switch has to be taken off the stream here, or the INFO request
        // below would read it as its own.
        if (!ReadReply().Received) return false;
        Reply info = Request(tervo::CMD_INFO, tervo::TYPE_ID, tervo::IO_SERVER_REQUEST, 0, "");
        tervo::ClientInfoFields fields;
        if (!info.Received ||
            !tervo::DecodeClientInfo(reinterpret_cast<const std::uint8_t*>(info.Data.data()),
                                     static_cast<int>(info.Data.size()), fields))
            return false;
        id_ = fields.Id;
        return RegisterEvents();
    }

    TervoId Id() const { return id_; }

    // The size field has 16 bits, so data may be at most 65535 bytes long. The sequence number is
    // raised before use, so the first packet carries 1, and after 255 it wraps to 0.
    void Send(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode, std::uint16_t wait,
              const std::string& data)
    {
        std::vector<std::uint8_t> packet(tervo::kPacketHeaderSize + data.size());
        tervo::WritePreamble(tervo::MakePreamble(tervo::PKT_DATA, 0), packet.data());
        tervo::DataHeader header{};
        header.Cmd = cmd;
        header.Type = type;
        header.IoMode = ioMode;
        header.Id = ++sequence_;
        header.Wait = wait;
        header.DataSize = static_cast<std::uint16_t>(data.size());
        tervo::WriteDataHeader(header, packet.data() + tervo::kPreambleSize);
        if (!data.empty())
            std::memcpy(packet.data() + tervo::kPacketHeaderSize, data.data(), data.size());
        // If the service has closed the stream, the flag makes send fail instead of raising
        // SIGPIPE, which would end the whole test program.
        send(tcp_, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    void SendData(const std::string& data, std::uint8_t ioMode, std::uint16_t wait = 500)
    {
        Send(tervo::CMD_DATA, tervo::TYPE_NONE, ioMode, wait, data);
    }

    Reply Request(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode, std::uint16_t wait,
                  const std::string& data, int timeoutMs = kReplyWaitMs)
    {
        Send(cmd, type, ioMode, wait, data);
        return ReadReply(timeoutMs);
    }
    Reply Data(const std::string& data, std::uint8_t ioMode, std::uint16_t wait = 500,
               int timeoutMs = kReplyWaitMs)
    {
        return Request(tervo::CMD_DATA, tervo::TYPE_NONE, ioMode, wait, data, timeoutMs);
    }
    Reply Connect(const std::string& connection)
    {
        return Request(tervo::CMD_CONNECT, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0,
                       connection);
    }
    Reply Disconnect()
    {
        return Request(tervo::CMD_DISCONNECT, tervo::TYPE_CLIENT, tervo::IO_SERVER_REQUEST, 0, "");
    }

    // One reply packet (a reply of one packet is all these tests get).
    Reply ReadReply(int timeoutMs = kReplyWaitMs)
    {
        Reply reply;
        std::uint8_t head[tervo::kPacketHeaderSize];
        // The preamble is read alone because its marker decides whether a data header follows.
        // Asking for both at once would wait in vain after a packet that has none.
        if (!ReadExactly(head, tervo::kPreambleSize, timeoutMs)) return reply;
        tervo::PacketPreamble preamble{};
        tervo::ReadPreamble(head, tervo::kPreambleSize, preamble);
        reply.Error = preamble.Error;
        // Any other marker means a packet that ends with its preamble: it counts as received, with
        // Error as its only content.
        if (preamble.Marker != tervo::PKT_DATA) {
            reply.Received = true;
            return reply;
        }
        if (!ReadExactly(head + tervo::kPreambleSize, tervo::kDataHeaderSize, timeoutMs))
            return reply;
        tervo::ReadDataHeader(head + tervo::kPreambleSize, tervo::kDataHeaderSize, reply.Header);
        reply.Data.assign(reply.Header.DataSize, '\0');
        if (!reply.Data.empty() && !ReadExactly(&reply.Data[0], reply.Data.size(), timeoutMs))
            return reply;
        reply.Received = true;
        return reply;
    }

    // Waits for the first event of the code, keeping the others for later calls.
    bool WaitEvent(TervoEvent code, Event& event, int timeoutMs = kReplyWaitMs)
    {
        // The queue is searched before the socket, oldest first, so that events of one code are
        // handed out in the order they came.
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->Packet.Event != code) continue;
            event = *it;
            events_.erase(it);
            return true;
        }
        // Each pass takes 20 ms off the budget, whether or not an event came sooner, so the
        // default of 15000 allows 750 passes and timeoutMs is an upper bound. With a time-out of 0
        // only the queue is searched.
        for (int left = timeoutMs; left > 0; left -= 20) {
            Event next;
            if (!NextEvent(next, 20)) continue;
            if (next.Packet.Event == code) {
                event = next;
                return true;
            }
            events_.push_back(next);
        }
        return false;
    }
    // True when an event of the code came within timeoutMs.
    bool SawEvent(TervoEvent code, int timeoutMs)
    {
        // The event found is used up, so a later WaitEvent will not see it again.
        Event ignored;
        return WaitEvent(code, ignored, timeoutMs);
    }

    // True when the service closed the TCP connection within timeoutMs.
    bool ClosedByService(int timeoutMs)
    {
        for (int left = timeoutMs; left > 0; left -= 50) {
            if (!Readable(tcp_, 50)) continue;
            char byte = 0;
            // Peeking leaves the byte in the stream. If it belongs to a late reply, ReadReply can
            // still read that packet from its start, and a result of 0 is the service's orderly
            // close.
            const ssize_t got = recv(tcp_, &byte, 1, MSG_PEEK);
            if (got == 0) return true;
            if (got > 0) ReadReply(1000);  // a late reply; look again
        }
        return false;
    }

private:
    // TCP may deliver a packet in pieces, so this loops until size bytes are in. The time limit
    // applies to each wait, not to the total, so a slow trickle can take longer than timeoutMs.
    bool ReadExactly(void* buffer, std::size_t size, int timeoutMs)
    {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (!Readable(tcp_, timeoutMs)) return false;
            const ssize_t got = recv(tcp_, bytes + done, size - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    bool NextEvent(Event& event, int timeoutMs)
    {
        if (!Readable(udp_, timeoutMs)) return false;
        std::uint8_t datagram[tervo::kMaxEventDatagram];
        const ssize_t got = recv(udp_, datagram, sizeof datagram, 0);
        const std::uint8_t* data = nullptr;
        // A datagram that does not decode is dropped and reported like a time-out, so WaitEvent
        // simply goes on to the next.
        if (got <= 0 ||
            !tervo::ReadEventDatagram(datagram, static_cast<std::size_t>(got), event.Packet, data))
            return false;
        event.Data.assign(reinterpret_cast<const char*>(data), event.Packet.DataSize);
        return true;
    }

    bool RegisterEvents()
    {
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the system choose a free port, so several clients can run side by side.
        sockaddr_in local = Address("127.0.0.1", 0);
        if (bind(udp_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
        const int size = 4 * 1024 * 1024;
        // Asks for 4 MiB, since events pile up in the socket while a test is busy reading replies,
        // and UDP drops what does not fit. The system may grant less.
        setsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        const std::string digits = std::to_string(id_);
        sockaddr_in listener = Address("127.0.0.1", tervo::CLIENT_EVENT_PORT);
        sendto(udp_, digits.data(), digits.size(), 0, reinterpret_cast<sockaddr*>(&listener),
               sizeof listener);
        Event answer;
        // The first datagram back must be the port assignment; any other event, or none, makes
        // Open fail.
        return NextEvent(answer, kReplyWaitMs) &&
               answer.Packet.Event == tervo::EVT_EVENT_PORT_ASSIGNED;
    }

    int tcp_ = -1;
    int udp_ = -1;
    TervoId id_ = 0;
    std::uint8_t sequence_ = 0;
    // Events read from the socket while WaitEvent was looking for another code, in order of
    // arrival.
    std::deque<Event> events_;
};

}  // namespace modeclient
