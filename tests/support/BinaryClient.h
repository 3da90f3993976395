#pragma once
// A program's side of the service's client channel, as the suite opens it: TCP port 8000 in
// binary mode, the session id from INFO ID, and a UDP socket registered on port 8002 for the
// events. Besides request and reply it can send without waiting and read the replies one
// packet at a time, as a delay-mode stream (several partial replies to one request) and a
// paced transfer (requests sent ahead of their replies) need. Events a wait passes over are
// kept, in arrival order. Every read has a time limit, so no test or benchmark can hang on it.

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ClientInfoRecord.h"
#include "common/EventPacket.h"
#include "common/ProtocolCodes.h"
#include "common/TervoProtocol.h"
#include "support/LoopbackSockets.h"
#include "support/TcpPeer.h"

namespace binclient {

constexpr int kReplyWaitMs = 15000;  // generous: a connect alone takes about a second
constexpr int kEventPollMs = 20;     // the slice in which WaitEvent looks at the event socket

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

class BinaryClient
{
public:
    BinaryClient() = default;
    ~BinaryClient()
    {
        if (udp_ >= 0) close(udp_);
    }
    BinaryClient(const BinaryClient&) = delete;
    BinaryClient& operator=(const BinaryClient&) = delete;

    // Connects, switches to binary mode, learns the id and registers the event socket.
    bool Open(const char* serviceIp = "127.0.0.1")
    {
        tcp_ = testsupport::TcpPeer(serviceIp, tervo::CLIENT_TCP_PORT);
        if (!tcp_.Connected()) return false;
        tcp_.SetNoDelay();
        tcp_.Send("binary\r");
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
    int EventSocket() const { return udp_; }
    // The TCP link, for a caller that reads its replies itself.
    int CommandSocket() const { return tcp_.Fd(); }

    // One request written in one call; its reply is not waited for.
    void Send(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode, std::uint16_t wait,
              const std::string& data)
    {
        std::uint8_t packet[tervo::kPacketHeaderSize];
        tervo::WritePreamble(tervo::MakePreamble(tervo::PKT_DATA, 0), packet);
        tervo::DataHeader header{};
        header.Cmd = cmd;
        header.Type = type;
        header.IoMode = ioMode;
        header.Id = ++sequence_;
        header.Wait = wait;
        header.DataSize = static_cast<std::uint16_t>(data.size());
        tervo::WriteDataHeader(header, packet + tervo::kPreambleSize);
        tcp_.Send(std::string(reinterpret_cast<const char*>(packet), sizeof packet) + data);
    }
    void SendData(const std::string& data, std::uint8_t ioMode, std::uint16_t wait = kDataWaitMs)
    {
        Send(tervo::CMD_DATA, tervo::TYPE_NONE, ioMode, wait, data);
    }

    // One request and its reply.
    Reply Request(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode, std::uint16_t wait,
                  const std::string& data, int timeoutMs = kReplyWaitMs)
    {
        Send(cmd, type, ioMode, wait, data);
        return ReadReply(timeoutMs);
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
    // A command line for the device, as the suite's terminal sends it.
    Reply Command(const std::string& line, std::uint16_t wait = tervo::WAIT_DEFAULT,
                  std::uint8_t ioMode = tervo::IO_NORMAL, int timeoutMs = kReplyWaitMs)
    {
        return Request(tervo::CMD_DATA, tervo::TYPE_NORMAL, ioMode, wait, line, timeoutMs);
    }
    // Data for the device in an I/O mode, as the suite's transfer tools send it.
    Reply Data(const std::string& data, std::uint8_t ioMode, std::uint16_t wait = kDataWaitMs,
               int timeoutMs = kReplyWaitMs)
    {
        return Request(tervo::CMD_DATA, tervo::TYPE_NONE, ioMode, wait, data, timeoutMs);
    }

    // One reply, joined over its packets (a reply longer than 5120 bytes comes in several).
    Reply ReadReply(int timeoutMs = kReplyWaitMs)
    {
        Reply reply = ReadPacket(timeoutMs);
        while (reply.Received && reply.Header.DataSize >= kPacketDataLimit &&
               tcp_.WaitInput(kNextPacketWaitMs)) {
            Reply next = ReadPacket(timeoutMs);
            if (!next.Received) return next;
            reply.Error = next.Error;
            reply.Header = next.Header;
            reply.Data += next.Data;
        }
        return reply;
    }
    // One reply packet: a partial reply of a stream stays apart from the next one.
    Reply ReadPacket(int timeoutMs = kReplyWaitMs)
    {
        Reply reply;
        std::uint8_t head[tervo::kPacketHeaderSize];
        if (!ReadExactly(head, tervo::kPreambleSize, timeoutMs)) return reply;
        tervo::PacketPreamble preamble{};
        tervo::ReadPreamble(head, tervo::kPreambleSize, preamble);
        reply.Error = preamble.Error;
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

    // The next event within timeoutMs (one a wait passed over first); false when none came.
    bool NextEvent(Event& event, int timeoutMs)
    {
        if (!events_.empty()) {
            event = events_.front();
            events_.pop_front();
            return true;
        }
        return ReceiveEvent(event, timeoutMs);
    }

    // Waits for the first event of the code, keeping the others for later calls.
    bool WaitEvent(TervoEvent code, Event& event, int timeoutMs = kReplyWaitMs)
    {
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->Packet.Event != code) continue;
            event = *it;
            events_.erase(it);
            return true;
        }
        for (int left = timeoutMs; left > 0; left -= kEventPollMs) {
            Event next;
            if (!ReceiveEvent(next, kEventPollMs)) continue;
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
        Event ignored;
        return WaitEvent(code, ignored, timeoutMs);
    }

    // True when the service closed the TCP connection within timeoutMs; a reply that comes
    // late, before the close, is read and passed over.
    bool ClosedByService(int timeoutMs)
    {
        for (int left = timeoutMs; left > 0; left -= kClosePollMs) {
            if (tcp_.WaitInput(kClosePollMs))
                ReadReply(kLateReplyWaitMs);
            else if (tcp_.Ended())
                return true;
        }
        return false;
    }

private:
    static constexpr std::uint16_t kDataWaitMs = 500;
    static constexpr std::uint16_t kPacketDataLimit = 5120;
    static constexpr int kNextPacketWaitMs = 50;
    static constexpr int kClosePollMs = 50;
    static constexpr int kLateReplyWaitMs = 1000;
    static constexpr int kEventReceiveBuffer = 4 * 1024 * 1024;

    bool ReadExactly(void* buffer, std::size_t size, int timeoutMs)
    {
        const std::string got = tcp_.Read(size, timeoutMs);
        if (got.size() != size) return false;
        std::memcpy(buffer, got.data(), size);
        return true;
    }

    bool ReceiveEvent(Event& event, int timeoutMs)
    {
        if (!testsupport::Readable(udp_, timeoutMs)) return false;
        std::uint8_t datagram[tervo::kMaxEventDatagram];
        const ssize_t got = recv(udp_, datagram, sizeof datagram, 0);
        const std::uint8_t* data = nullptr;
        if (got <= 0 ||
            !tervo::ReadEventDatagram(datagram, static_cast<std::size_t>(got), event.Packet, data))
            return false;
        event.Data.assign(reinterpret_cast<const char*>(data), event.Packet.DataSize);
        return true;
    }

    bool RegisterEvents(const char* serviceIp)
    {
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = testsupport::Ipv4Address(serviceIp, 0);
        if (bind(udp_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
        setsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &kEventReceiveBuffer, sizeof kEventReceiveBuffer);
        const std::string digits = std::to_string(id_);
        sockaddr_in listener = testsupport::Ipv4Address(serviceIp, tervo::CLIENT_EVENT_PORT);
        sendto(udp_, digits.data(), digits.size(), 0, reinterpret_cast<sockaddr*>(&listener),
               sizeof listener);
        Event answer;
        return ReceiveEvent(answer, kReplyWaitMs) &&
               answer.Packet.Event == tervo::EVT_EVENT_PORT_ASSIGNED;
    }

    testsupport::TcpPeer tcp_;
    int udp_ = -1;
    TervoId id_ = 0;
    std::uint8_t sequence_ = 0;
    std::deque<Event> events_;  // events WaitEvent passed over, oldest first
};

}  // namespace binclient
