#pragma once
// The link to a controller on the network: a TCP stream to its command port with a UDP
// socket beside it for the controller's own output, or one UDP socket for everything.
// Whatever comes from the command port is a response; whatever comes from another port of
// the controller is unsolicited output (interrupt, data record or message), told apart by
// its first byte. Datagrams from any other address are not the controller's and are dropped.
//
// One packet is at most kTransportPacketSize bytes. A longer datagram is refused whole
// rather than cut: a cut response or record would be taken for a complete one.
//
// On TCP the thread that awaits a response takes it off the stream itself while it comes
// (ReadResponseInline), so that the background reader need not wake for it and wake that
// thread in turn; both read under the stream lock, so pieces are filed in the order they came.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

#include "common/TervoProtocol.h"
#include "net/ReadableSet.h"
#include "net/SocketHandle.h"
#include "transport/CTransport.h"

enum EthProtocol : std::uint16_t {
    ETH_TCP = 1,  // commands on a TCP stream, unsolicited output on a UDP socket
    ETH_UDP = 2,  // one UDP socket for commands, responses and unsolicited output
};

// Commands go out in pieces of at most this many bytes.
constexpr std::uint32_t kEthWritePieceSize = 450;

class EthTransport : public CTransport
{
public:
    // The controller's command port, on TCP and UDP alike.
    static constexpr std::uint16_t kControllerPort = tervo::CONTROLLER_PORT;
    // Reader time-out of a status poll.
    static constexpr std::uint16_t kStatusPollMs = 500;
    // How long a TCP piece without a terminator waits for the rest on the stream, per read.
    static constexpr std::uint16_t kCompletionMs = 10;
    // EthTransact picks its controller port from kTransactPortBase .. +kTransactPortSpan-1.
    static constexpr std::uint16_t kTransactPortBase = 2000;
    static constexpr std::uint16_t kTransactPortSpan = 5000;
    // An unlimited wait is made of waits this long.
    static constexpr int kWaitSliceMs = 1000;
    // Send buffer of the command stream: small, so that commands leave at once.
    static constexpr int kStreamSendBufferSize = 900;

    EthTransport();
    ~EthTransport() override;

    // Clears the record's fields and empties the queues: 0.
    TervoError EthInit();
    // Connects to the controller at address (dotted IPv4) on port (23 unless a test needs
    // another): 0; -100 bad argument or address; -200 the address does not answer ARP or the
    // TCP connect failed; -97 socket or bind failure; -99 the local address cannot be read.
    TervoError EthOpen(std::uint16_t readMode, std::uint16_t protocol, const char* address,
                       std::uint16_t port = kControllerPort);
    // Closes the sockets and empties the queues. The comm log stays open.
    void EthClose();

    // Sends count bytes (one datagram on UDP): count, or -200.
    int EthWrite(const void* bytes, std::uint16_t count);
    // Direct read from the command socket, bypassing the queues (connect sequence only):
    // bytes read; -201 nothing in time; -200 socket error or a datagram longer than size;
    // -14 the stream was closed.
    int EthRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs);

    TervoError EthReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                               std::uint16_t timeoutMs);
    TervoError EthReadInterrupt(std::uint32_t* value);
    // buffer holds kTransportPacketSize bytes.
    TervoError EthReadMessage(void* buffer, std::uint16_t* size);
    TervoError EthReadStatus(TransportStatus* status);

    // Sends one datagram from the unsolicited-output socket to the controller's transact
    // port, fixed on first use (port, or a random one when port is 0), and with a time-out
    // waits for one answer on that socket: the answer's length, 0 without waiting, -200 send
    // failure or an empty, failed or over-long answer, -201 no answer in time.
    int EthTransact(std::uint16_t port, const void* bytes, std::uint16_t count, void* reply,
                    std::uint16_t replySize, std::uint16_t* replyLength, std::uint16_t timeoutMs);

    TervoError EthReader(std::uint16_t kind, std::uint16_t timeoutMs);
    TervoError Reader(std::uint16_t kind, std::uint16_t timeoutMs) override;
    // TCP or UDP by the record's type, in background read mode, on the controller port.
    TervoError OpenDevice(const DeviceRecord& device) override;
    void CloseDevice() override { EthClose(); }
    // In pieces of at most kEthWritePieceSize bytes (one datagram each on UDP); a failed piece
    // stops the rest.
    int WriteDevice(const void* bytes, std::uint32_t count) override;
    // Only what the controller's own address sends (ConnectDirectRead).
    int DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs) override;

    // Receives one packet into buffer (kTransportPacketSize bytes): its length; -201 nothing
    // in time; -200 socket error; -14 the stream was closed; -207 a datagram (or binary
    // reply) longer than the buffer, refused. *senderLength is 0 for bytes of the stream.
    // streamHold, when given, is locked once the wait is over, before the first byte is taken.
    int EthRecvPacket(std::uint8_t* buffer, std::uint16_t timeoutMs, sockaddr_in* sender,
                      socklen_t* senderLength, std::unique_lock<std::mutex>* streamHold = nullptr);
    // One read of the stream of at most size bytes: bytes, 0 stream closed, -201, -14.
    int EthRecvTcp(void* buffer, std::uint16_t size, std::uint16_t timeoutMs);

    std::uint16_t Protocol() const { return protocol_; }
    int CommandSocket() const { return commandSocket_.Get(); }
    int UnsolicitedSocket() const { return unsolicitedSocket_.Get(); }
    const std::string& LocalAddressText() const { return localAddressText_; }
    std::uint16_t LocalCommandPort() const { return localCommandPort_; }
    std::uint16_t LocalUnsolicitedPort() const { return localUnsolicitedPort_; }
    const std::string& ControllerAddressText() const { return controllerAddressText_; }
    std::uint16_t ControllerPort() const { return controllerPort_; }
    std::uint16_t TransactPort() const { return transactPort_; }
    // When the controller was last heard from (platform::TickCount): anything it sent from its
    // own address, of any kind, counts; a successful open counts too. A UDP link has no other
    // sign that the controller is still there.
    std::uint32_t LastHeardTick() const { return lastHeardTick_.load(); }

protected:
    // TCP only: the stream carries nothing but responses, in order.
    bool CanReadResponsesInline() const override;
    bool ReadResponseInline() override;
    // The background reader leaves the stream alone while the response is read inline.
    void WatchResponsesInBackground(bool watched) override;

private:
    // Waits for the sockets of a packet read (see WaitReadable); the background reader of a
    // TCP link waits in its readable set.
    TervoError WaitForInput(const int* sockets, std::uint16_t timeoutMs, bool* readable);
    // The socket that carries the controller's unsolicited output and the transacts.
    int OutputSocket() const;
    TervoError OpenUdp();
    TervoError OpenTcp();
    TervoError ReadLocalPorts();
    int ReceiveFromStream(std::uint8_t* buffer);
    int ReceiveBinaryReply(std::uint8_t* buffer, std::uint16_t length);
    // Reads the rest of a TCP response piece of length bytes; the new length.
    int CompleteFromStream(std::uint8_t* buffer, int length);
    // Files one received packet by its kind; the push result. *kind is set to the kind filed
    // (0 when the packet was dropped).
    TervoError FilePacket(std::uint8_t* buffer, int length, const sockaddr_in& sender,
                          socklen_t senderLength, std::uint16_t* kind);
    // Counts a refused over-long packet as dropped in the queue of the kind it would have had.
    void CountRefused(const std::uint8_t* buffer, const sockaddr_in& sender,
                      socklen_t senderLength);
    std::uint16_t SourcePort(const sockaddr_in& sender, socklen_t senderLength) const;
    bool FromController(const sockaddr_in& sender, socklen_t senderLength) const;
    void NoteHeard();

    std::uint16_t protocol_ = ETH_UDP;                // ETH_TCP or ETH_UDP
    sockets::SocketHandle commandSocket_;             // the stream (TCP) or the only socket (UDP)
    sockets::SocketHandle unsolicitedSocket_;         // UDP socket beside the stream; TCP only
    sockaddr_in controllerAddress_{};                 // controller address and command port
    std::string localAddressText_;                    // command socket's local address, dotted
    std::uint16_t localCommandPort_ = 0;              // command socket's local port
    std::uint16_t localUnsolicitedPort_ = 0;          // where the controller sends its own output
    std::string controllerAddressText_;               // the address given to EthOpen
    std::uint16_t controllerPort_ = kControllerPort;  // the controller's command port
    std::uint16_t transactPort_ = 0;               // controller port of EthTransact; 0 until used
    std::atomic<std::uint32_t> lastHeardTick_{0};  // see LastHeardTick; written by the readers
    // Held from the first byte taken off a socket until what it was part of is filed, by the
    // background reader and by a thread that reads its response inline, so that pieces are
    // filed in the order they came.
    std::mutex streamLock_;
    // The background reader's wait on a TCP link, in which the stream is not watched while
    // the awaiting thread reads its response inline; set up by the open, not used when that
    // failed (the reader then polls).
    sockets::ReadableSet readerSet_;
    std::atomic<bool> readerSetInUse_{false};
};
