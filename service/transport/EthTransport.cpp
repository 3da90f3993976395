/*
 * Carries commands, responses and unsolicited output between the host and a controller over
 * Ethernet. With UDP one socket serves everything; with TCP a connected stream takes commands and
 * responses, and a datagram socket beside it takes unsolicited output and the transact queries.
 * Incoming packets go from EthRecvPacket through FilePacket into the queues, which EthReadResponse
 * and its siblings read, while EthRead and EthTransact use the sockets directly. EthReader and
 * ReadResponseInline may both take from the stream, so each holds streamLock_ from the receive
 * until the packet is filed.
 */
#include "transport/EthTransport.h"

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "common/ResultCodes.h"
#include "net/ArpService.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"
#include "platform/Clock.h"
#include "transport/CommLog.h"
#include "transport/ConnectReads.h"

namespace {

// A data record is longer than its 6-byte head; bytes 2-3 hold its length.
constexpr int kDataRecordHeadSize = 6;
constexpr std::uint8_t kTopBit = 0x80;
constexpr std::uint8_t kHighNibble = 0xF0;
constexpr std::uint8_t kDataRecordNibble = 0x80;
constexpr std::uint8_t kDataRecordByte = 2;
constexpr std::uint8_t kInterruptByte = 1;
constexpr int kDataRecordFlagIndex = 3;

// Waits for one of the descriptors to become readable; an unlimited wait is made of slices.
// readable, when given, tells which ones were (see WaitForReadableDescriptors).
TervoError WaitReadable(const int* descriptors, int count, std::uint16_t timeoutMs,
                        bool* readable = nullptr)
{
    if (timeoutMs != kTransportWaitForever)
        return sockets::WaitForReadableDescriptors(descriptors, count, timeoutMs, readable);
    // A slice that runs out only starts the next one; readiness or an error ends the wait.
    for (;;) {
        const TervoError waited = sockets::WaitForReadableDescriptors(
            descriptors, count, EthTransport::kWaitSliceMs, readable);
        if (waited != tervo::ERR_TIMEOUT) return waited;
    }
}

// One datagram: its length, -207 when it was longer than size (refused whole), -200 on error.
int ReceiveOneDatagram(int descriptor, void* buffer, std::uint16_t size, sockaddr_in* from)
{
    const int received = sockets::ReceiveDatagram(descriptor, buffer, size, from);
    if (received >= 0) return received;
    // errno still belongs to the failed receive here; a call placed in between could overwrite it
    // and turn an over-long datagram into a plain error.
    return errno == EMSGSIZE ? tervo::ERR_LENGTH : tervo::ERR_NOT_FOUND;
}

// Tells unsolicited packets apart by their first byte. With more than 6 bytes, 0x82 and 0x02 are
// data records at once, while 0x95 is one only if byte 3 has its top bit clear; with 0xC1 in byte
// 3 it is a message. A packet of 6 bytes or fewer is never a data record. Byte 3 is read before
// the length is tested, so the buffer must have at least 4 valid bytes however short the packet
// is.
std::uint16_t KindOfUnsolicited(const std::uint8_t* packet, int length)
{
    const std::uint8_t first = packet[0];
    const bool recordMark =
        (first & kHighNibble) == kDataRecordNibble || first == kDataRecordByte ||
        ((first & kTopBit) != 0 && (packet[kDataRecordFlagIndex] & kTopBit) == 0);
    if (length > kDataRecordHeadSize && recordMark) return READ_DATA_RECORD;
    if (first == kInterruptByte) return READ_INTERRUPT;
    return READ_MESSAGE;
}

// Milliseconds since start, held at 0xFFFE instead of being cut to 16 bits: after 70000 ms the
// result is 65534, where a plain cast would give 4464 and make an expired wait look young.
std::uint16_t ElapsedSince(std::uint32_t start)
{
    const std::uint32_t elapsed = platform::TickCount() - start;
    return elapsed > 0xFFFEu ? 0xFFFEu : static_cast<std::uint16_t>(elapsed);
}

}  // namespace

EthTransport::EthTransport() : CTransport(Traits{kStatusPollMs, false, false}) {}

EthTransport::~EthTransport()
{
    EthClose();
}

// Resets addresses, ports and queues for a new connection. A protocol already set to TCP or UDP is
// kept, so EthOpen assigns protocol_ before calling this; any other value becomes UDP.
TervoError EthTransport::EthInit()
{
    if (protocol_ != ETH_TCP && protocol_ != ETH_UDP) protocol_ = ETH_UDP;
    commandSocket_.Close();
    unsolicitedSocket_.Close();
    controllerAddress_ = sockaddr_in{};
    controllerAddress_.sin_family = AF_INET;
    // INADDR_NONE stands for "no controller yet", which is why EthOpen refuses it as a real
    // address.
    controllerAddress_.sin_addr.s_addr = INADDR_NONE;
    transactPort_ = 0;
    controllerPort_ = kControllerPort;
    return InitQueues();
}

TervoError EthTransport::EthOpen(std::uint16_t readMode, std::uint16_t protocol,
                                 const char* address, std::uint16_t port)
{
    const bool modeValid = readMode == READ_MODE_DIRECT || readMode == READ_MODE_BACKGROUND;
    const bool protocolValid = protocol == ETH_TCP || protocol == ETH_UDP;
    // Checked before EthClose, so a call refused here leaves an existing connection untouched. A
    // text that does not parse as an address is found out only later, when the old connection has
    // already gone.
    if (address == nullptr || !modeValid || !protocolValid || port == 0)
        return tervo::ERR_INVALID_ARGUMENT;

    EthClose();
    SetReadMode(readMode);
    protocol_ = protocol;
    const TervoError init = EthInit();
    if (init != tervo::RESULT_OK) return init;

    // Stored after EthClose, which clears this text.
    controllerAddressText_ = address;
    in_addr controller{};
    if (!sockets::ParseIpv4(address, controller) || controller.s_addr == INADDR_NONE)
        return tervo::ERR_INVALID_ARGUMENT;
    controllerPort_ = port;
    controllerAddress_ = sockets::MakeIpv4Address(controller, port);
    // The ARP exchange comes before any socket is opened, so a controller that fails it ends the
    // open without a connection attempt.
    if (!SendArpPkt(address, nullptr, nullptr)) return tervo::ERR_NOT_FOUND;

    const TervoError opened = protocol_ == ETH_UDP ? OpenUdp() : OpenTcp();
    if (opened != tervo::RESULT_OK) return opened;
    const TervoError ported = ReadLocalPorts();
    if (ported != tervo::RESULT_OK) {
        commandSocket_.Close();
        unsolicitedSocket_.Close();
        return ported;
    }
    // Only a TCP connection with a background reader uses the reader set. If either socket cannot
    // be added, the flag stays false and WaitForInput polls both sockets instead.
    if (protocol_ == ETH_TCP && readMode == READ_MODE_BACKGROUND)
        readerSetInUse_ =
            readerSet_.Add(commandSocket_.Get()) && readerSet_.Add(unsolicitedSocket_.Get());
    // Opening counts as a sign of life, so that lastHeardTick_ does not start from an earlier
    // connection's value.
    NoteHeard();
    return ported;
}

// Any type other than CONN_ETH_TCP is opened as UDP, always with a background reader.
TervoError EthTransport::OpenDevice(const DeviceRecord& device)
{
    const std::uint16_t protocol = device.Type == CONN_ETH_TCP ? ETH_TCP : ETH_UDP;
    return EthOpen(READ_MODE_BACKGROUND, protocol, device.Address);
}

// Splits a block into pieces that fit EthWrite's 16-bit count. An error code is returned only if
// the first piece fails; should the third fail, the result is twice kEthWritePieceSize, so the
// caller must compare the result with count to notice a partial write.
int EthTransport::WriteDevice(const void* bytes, std::uint32_t count)
{
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t written = 0;
    while (written < count) {
        const std::uint32_t piece = std::min(count - written, kEthWritePieceSize);
        const int result = EthWrite(data + written, static_cast<std::uint16_t>(piece));
        if (result < 0) return written > 0 ? static_cast<int>(written) : result;
        written += static_cast<std::uint32_t>(result);
        if (static_cast<std::uint32_t>(result) < piece) break;
    }
    return static_cast<int>(written);
}

int EthTransport::DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    return ConnectDirectRead(*this, buffer, size, timeoutMs);
}

TervoError EthTransport::OpenUdp()
{
    sockets::SocketHandle socket = sockets::OpenSocket(SOCK_DGRAM);
    if (!socket.IsValid()) return tervo::ERR_INIT_FAILED;
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port; ReadLocalPorts asks afterwards which one it was.
    if (!sockets::BindIpv4(socket.Get(), sockets::MakeIpv4Address(any, 0)))
        return tervo::ERR_INIT_FAILED;
    // The member takes the socket over only once it is bound, so a failed open leaves
    // commandSocket_ closed.
    commandSocket_ = std::move(socket);
    return tervo::RESULT_OK;
}

TervoError EthTransport::OpenTcp()
{
    sockets::SocketHandle stream = sockets::OpenSocket(SOCK_STREAM);
    if (!stream.IsValid()) return tervo::ERR_INIT_FAILED;
    sockets::SetSendBufferSize(stream.Get(), kStreamSendBufferSize);
    // Without this, small commands could be held back by the stream's coalescing of short segments
    // while earlier data is unacknowledged.
    sockets::EnableNoDelay(stream.Get());
    sockets::SocketHandle output = sockets::OpenSocket(SOCK_DGRAM);
    if (!output.IsValid()) return tervo::ERR_INIT_FAILED;

    int connected;
    do {
        connected = ::connect(stream.Get(), reinterpret_cast<const sockaddr*>(&controllerAddress_),
                              sizeof controllerAddress_);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return tervo::ERR_NOT_FOUND;

    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    if (!sockets::BindIpv4(output.Get(), sockets::MakeIpv4Address(any, 0)))
        return tervo::ERR_INIT_FAILED;
    // Both sockets are handed over together, after the last step that can fail, so the connection
    // never has a stream without its output socket.
    commandSocket_ = std::move(stream);
    unsolicitedSocket_ = std::move(output);
    return tervo::RESULT_OK;
}

// Needs sockets that are already bound or connected, since the system has assigned their ports by
// then. With UDP both kinds of traffic share one socket, so the unsolicited port equals the
// command port; with TCP it is replaced by the datagram socket's own.
TervoError EthTransport::ReadLocalPorts()
{
    sockaddr_in local{};
    if (!sockets::GetLocalAddress(commandSocket_.Get(), local)) return tervo::ERR_SYSTEM;
    char text[INET_ADDRSTRLEN] = {};
    sockets::FormatIpv4(local.sin_addr, text, sizeof text);
    localAddressText_ = text;
    localCommandPort_ = ntohs(local.sin_port);
    localUnsolicitedPort_ = localCommandPort_;
    if (protocol_ == ETH_TCP) {
        if (!sockets::GetLocalAddress(unsolicitedSocket_.Get(), local)) return tervo::ERR_SYSTEM;
        localUnsolicitedPort_ = ntohs(local.sin_port);
    }
    return tervo::RESULT_OK;
}

// Used by the destructor and at the start of EthOpen, so it must also work when nothing is open.
void EthTransport::EthClose()
{
    // Cleared before the sockets close, so that a wait begun from now on no longer turns to the
    // reader set.
    readerSetInUse_ = false;
    commandSocket_.Close();
    unsolicitedSocket_.Close();
    CloseQueues();
    localAddressText_.clear();
    controllerAddressText_.clear();
    localCommandPort_ = 0;
    localUnsolicitedPort_ = 0;
    transactPort_ = 0;
}

// The socket for datagrams to and from the controller: with TCP the command socket is a stream and
// cannot carry them.
int EthTransport::OutputSocket() const
{
    return protocol_ == ETH_TCP ? unsolicitedSocket_.Get() : commandSocket_.Get();
}

int EthTransport::EthWrite(const void* bytes, std::uint16_t count)
{
    if (bytes == nullptr || !commandSocket_.IsValid()) return tervo::ERR_NOT_FOUND;
    // Logged before the send, so that the record stands ahead of the response it causes, which
    // another thread may log as soon as it arrives.
    CommLogWrite(bytes, count, &CommLog());
    const int sent = protocol_ == ETH_UDP ? sockets::SendDatagram(commandSocket_.Get(), bytes,
                                                                  count, controllerAddress_)
                                          : sockets::SendStream(commandSocket_.Get(), bytes, count);
    // The senders report 0 for success, not a length; the result is therefore the full count or an
    // error, never a part.
    return sent == 0 ? static_cast<int>(count) : static_cast<int>(tervo::ERR_NOT_FOUND);
}

// Reads the command socket past the queues and does not check a datagram's sender;
// ConnectDirectRead adds that check for UDP.
int EthTransport::EthRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    if (buffer == nullptr || size == 0) return tervo::ERR_INVALID_ARGUMENT;
    const int socket = commandSocket_.Get();
    const TervoError waited = WaitReadable(&socket, 1, timeoutMs);
    if (waited == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
    if (waited < 0) return tervo::ERR_NOT_FOUND;

    int received;
    if (protocol_ == ETH_UDP) {
        received = ReceiveOneDatagram(socket, buffer, size, nullptr);
        if (received < 0) return tervo::ERR_NOT_FOUND;
    } else {
        const ssize_t got = ::recv(socket, buffer, size, 0);
        if (got < 0) return tervo::ERR_NOT_FOUND;
        // On a stream, 0 bytes mean the other end has closed it. An empty UDP datagram, by
        // contrast, is returned as a length of 0.
        if (got == 0) return tervo::ERR_CLOSED;
        received = static_cast<int>(got);
    }
    CommLogRead(buffer, received, &CommLog());
    return received;
}

TervoError EthTransport::EthReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                                         std::uint16_t timeoutMs)
{
    return ReadResponse(buffer, size, received, timeoutMs);
}

TervoError EthTransport::EthReadInterrupt(std::uint32_t* value)
{
    return ReadInterrupt(value);
}

TervoError EthTransport::EthReadMessage(void* buffer, std::uint16_t* size)
{
    // The capacity passed on is fixed, so buffer must have room for kTransportPacketSize bytes;
    // *size is not consulted here.
    return ReadMessage(buffer, kTransportPacketSize, size);
}

TervoError EthTransport::EthReadStatus(TransportStatus* status)
{
    return ReadStatus(status);
}

int EthTransport::EthTransact(std::uint16_t port, const void* bytes, std::uint16_t count,
                              void* reply, std::uint16_t replySize, std::uint16_t* replyLength,
                              std::uint16_t timeoutMs)
{
    if (replyLength != nullptr) *replyLength = 0;
    const int socket = OutputSocket();
    if (socket == sockets::kInvalidSocket || bytes == nullptr) return tervo::ERR_NOT_FOUND;
    // The port is settled by the first call and reused until EthInit or EthClose sets it back to
    // 0; a different port argument has no effect in between. Without one, a random port from
    // kTransactPortBase up to kTransactPortBase + kTransactPortSpan - 1 is taken.
    if (transactPort_ == 0)
        transactPort_ =
            port != 0
                ? port
                : static_cast<std::uint16_t>(kTransactPortBase + std::rand() % kTransactPortSpan);
    const sockaddr_in to = sockets::MakeIpv4Address(controllerAddress_.sin_addr, transactPort_);
    if (sockets::SendDatagram(socket, bytes, count, to) != 0) return tervo::ERR_NOT_FOUND;
    // Nothing is awaited on a zero timeout; ConnectTransact relies on this to read the answer
    // itself.
    if (timeoutMs == 0) return 0;

    const TervoError waited = WaitReadable(&socket, 1, timeoutMs);
    if (waited == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
    if (waited < 0 || reply == nullptr || replySize == 0) return tervo::ERR_NOT_FOUND;
    const int received = ReceiveOneDatagram(socket, reply, replySize, nullptr);
    if (received <= 0) return tervo::ERR_NOT_FOUND;
    if (replyLength != nullptr) *replyLength = static_cast<std::uint16_t>(received);
    return received;
}

// One read from the stream: the bytes read, 0 at its end, ERR_TIMEOUT when nothing came in time,
// or ERR_CLOSED on any other failure. Callers depend on the difference between "nothing yet" and
// "ended".
int EthTransport::EthRecvTcp(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    const int socket = commandSocket_.Get();
    // A read without waiting asks the stream once rather than polling it first.
    const int flags = timeoutMs == 0 ? MSG_DONTWAIT : 0;
    if (timeoutMs != 0) {
        const TervoError waited = WaitReadable(&socket, 1, timeoutMs);
        if (waited == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
        if (waited < 0) return tervo::ERR_CLOSED;
    } else if (socket < 0) {
        return tervo::ERR_CLOSED;
    }
    ssize_t got;
    do {
        got = ::recv(socket, buffer, size, flags);
    } while (got < 0 && errno == EINTR);
    // With MSG_DONTWAIT an empty stream shows up as this error, which is an ordinary timeout and
    // not a lost connection.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return tervo::ERR_TIMEOUT;
    return got < 0 ? tervo::ERR_CLOSED : static_cast<int>(got);
}

// Reads a binary reply by its announced length, since its data may contain terminator bytes. The
// time limit kCompletionMs applies to each part, not to the whole reply. If the stream pauses
// longer than that or ends, the bytes gathered so far are returned, or the error when there are
// none.
int EthTransport::ReceiveBinaryReply(std::uint8_t* buffer, std::uint16_t length)
{
    const std::uint16_t kept = length < kTransportPacketSize ? length : kTransportPacketSize;
    int gathered = 0;
    int last = 0;
    while (gathered < kept) {
        last = EthRecvTcp(buffer + gathered, static_cast<std::uint16_t>(kept - gathered),
                          kCompletionMs);
        if (last <= 0) return gathered > 0 ? gathered : last;
        gathered += last;
    }
    if (length <= kTransportPacketSize) return gathered;
    // Longer than a packet: the rest is taken off the stream so that it cannot pass for the
    // next response, and the reply is refused rather than delivered cut.
    std::uint8_t rest[kTransportPacketSize];
    // For a reply 10 bytes longer than a packet, the loop above took kTransportPacketSize bytes
    // and 10 remain to be discarded.
    int remaining = length - gathered;
    while (remaining > 0) {
        const std::uint16_t room = static_cast<std::uint16_t>(
            remaining < kTransportPacketSize ? remaining : kTransportPacketSize);
        last = EthRecvTcp(rest, room, kCompletionMs);
        if (last <= 0) break;
        remaining -= last;
    }
    return tervo::ERR_LENGTH;
}

int EthTransport::ReceiveFromStream(std::uint8_t* buffer)
{
    const std::uint16_t binaryLength = BinaryReplyLength();
    if (BinaryReply() && binaryLength > 0) return ReceiveBinaryReply(buffer, binaryLength);
    // Never waits: another reader may have emptied the stream since it was reported readable, and
    // a blocking read would then hang while holding streamLock_.
    return EthRecvTcp(buffer, kTransportPacketSize, 0);
}

TervoError EthTransport::WaitForInput(const int* sockets, std::uint16_t timeoutMs, bool* readable)
{
    if (!readerSetInUse_.load()) return WaitReadable(sockets, 2, timeoutMs, readable);
    // With neither socket open nothing could ever become readable, and an unlimited wait on the
    // set would not end.
    if (sockets[0] < 0 && sockets[1] < 0) return tervo::ERR_INVALID_SOURCE;
    if (timeoutMs != kTransportWaitForever) return readerSet_.Wait(sockets, 2, timeoutMs, readable);
    for (;;) {
        const TervoError waited = readerSet_.Wait(sockets, 2, kWaitSliceMs, readable);
        if (waited != tervo::ERR_TIMEOUT) return waited;
    }
}

// Takes one packet, from the datagram socket or the stream, and reports its origin: *senderLength
// becomes 0 for stream data, which has no sender address. The caller must set *senderLength to the
// size of sender beforehand, or the address is not stored.
int EthTransport::EthRecvPacket(std::uint8_t* buffer, std::uint16_t timeoutMs, sockaddr_in* sender,
                                socklen_t* senderLength, std::unique_lock<std::mutex>* streamHold)
{
    const int sockets[2] = {commandSocket_.Get(), protocol_ == ETH_TCP ? unsolicitedSocket_.Get()
                                                                       : sockets::kInvalidSocket};
    bool readable[2] = {false, false};
    const TervoError waited = WaitForInput(sockets, timeoutMs, readable);
    if (waited == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
    if (waited < 0) return tervo::ERR_NOT_FOUND;
    // Locked only after the wait. Held during it, the lock would make every try_lock in
    // ReadResponseInline fail while the background reader sits idle.
    if (streamHold != nullptr) streamHold->lock();
    // Zeroed so that tests on fixed positions, such as byte 3 in KindOfUnsolicited, see 0 and not
    // the previous packet's bytes when this one is short.
    std::memset(buffer, 0, kTransportPacketSize);

    sockaddr_in from{};
    bool hasSender = false;
    int result;
    if (protocol_ == ETH_UDP) {
        result = ReceiveOneDatagram(sockets[0], buffer, kTransportPacketSize, &from);
        hasSender = true;
    } else {
        result = 0;
        // Unsolicited output goes first when both sockets are readable; the stream's data stays
        // there for the next call. An empty datagram leaves hasSender false, so the stream is
        // tried in the same call.
        if (readable[1]) {
            result = ReceiveOneDatagram(sockets[1], buffer, kTransportPacketSize, &from);
            hasSender = result != 0;
        }
        if (!hasSender) {
            result = ReceiveFromStream(buffer);
            // The stream had nothing after all (an empty datagram woke the wait).
            if (result == tervo::ERR_TIMEOUT) return tervo::ERR_TIMEOUT;
            if (result == 0) return tervo::ERR_CLOSED;
        }
    }

    // The sender is kept for a refused over-long datagram too, because CountRefused needs it to
    // tell the controller's packets from others.
    const bool keepsSender = hasSender && (result >= 0 || result == tervo::ERR_LENGTH);
    if (sender != nullptr && senderLength != nullptr && *senderLength >= sizeof from &&
        keepsSender) {
        *sender = from;
        *senderLength = sizeof from;
    } else if (senderLength != nullptr) {
        *senderLength = 0;
    }
    if (result == tervo::ERR_LENGTH) return tervo::ERR_LENGTH;
    return result < 0 ? tervo::ERR_NOT_FOUND : result;
}

bool EthTransport::FromController(const sockaddr_in& sender, socklen_t senderLength) const
{
    // Length 0 marks stream data, which can only come from the controller the stream is connected
    // to.
    return senderLength == 0 || sender.sin_addr.s_addr == controllerAddress_.sin_addr.s_addr;
}

void EthTransport::NoteHeard()
{
    lastHeardTick_ = platform::TickCount();
}

// Stream data is given the controller's command port, so FilePacket and CountRefused treat it as a
// response without a case of its own.
std::uint16_t EthTransport::SourcePort(const sockaddr_in& sender, socklen_t senderLength) const
{
    if (protocol_ == ETH_UDP || senderLength > 0) return ntohs(sender.sin_port);
    return controllerPort_;
}

// A stream may deliver one response in several parts: if 40 of 60 bytes came first, the next read
// adds 20 and the terminator at the end stops the loop. Needs length of at least 1, since the last
// byte is examined. A pause beyond kCompletionMs ends the attempt and the part is filed as it
// stands.
int EthTransport::CompleteFromStream(std::uint8_t* buffer, int length)
{
    while (length < kTransportPacketSize && !IsResponseTerminator(buffer[length - 1])) {
        const int got =
            EthRecvTcp(buffer + length, static_cast<std::uint16_t>(kTransportPacketSize - length),
                       kCompletionMs);
        if (got <= 0) break;
        length += got;
    }
    return length;
}

// Sorts one packet into its queue and sets *kind to what was filed, or leaves it 0 for a packet
// from another address or an empty one; neither is an error. The source port decides first: the
// controller's command port means a response, any other port unsolicited output. The packet may be
// lengthened or altered in place, so buffer must hold kTransportPacketSize bytes.
TervoError EthTransport::FilePacket(std::uint8_t* buffer, int length, const sockaddr_in& sender,
                                    socklen_t senderLength, std::uint16_t* kind)
{
    *kind = 0;
    if (!FromController(sender, senderLength)) return tervo::RESULT_OK;
    // Whatever the controller sends shows that it is there, an empty datagram too.
    NoteHeard();
    if (length <= 0) return tervo::RESULT_OK;

    if (SourcePort(sender, senderLength) == controllerPort_) {
        const bool binary = BinaryReply();
        // Only text from the stream can arrive in parts; a datagram is whole, and
        // ReceiveBinaryReply has already gathered a binary reply.
        if (protocol_ == ETH_TCP && senderLength == 0 && !binary)
            length = CompleteFromStream(buffer, length);
        CommLogRead(buffer, length, &CommLog());
        TervoError status = IsResponseTerminator(buffer[length - 1]) ? 0 : tervo::ERR_NO_TERMINATOR;
        if (binary) {
            // The last byte of binary data says nothing about completeness, so the terminator
            // check is overruled. The mark is then cleared, or the next text response would be
            // taken for binary too.
            status = tervo::RESULT_OK;
            ClearBinaryReply();
        }
        *kind = READ_RESPONSE;
        return FileItem(READ_RESPONSE, buffer, static_cast<std::uint16_t>(length), status);
    }

    *kind = KindOfUnsolicited(buffer, length);
    if (*kind == READ_INTERRUPT) {
        // The byte after the mark is the value: a packet of 1, 5 files 5.
        const std::uint32_t value = buffer[1];
        return FileItem(READ_INTERRUPT, &value, sizeof value, tervo::RESULT_OK);
    }
    // A set top bit in the first byte of a message means that the bit is stripped from every byte,
    // so 0xC1 becomes 0x41.
    if (*kind == READ_MESSAGE && (buffer[0] & kTopBit) != 0) {
        for (int i = 0; i < length; ++i)
            buffer[i] &= static_cast<std::uint8_t>(~kTopBit);
    }
    return FileItem(*kind, buffer, static_cast<std::uint16_t>(length), tervo::RESULT_OK);
}

void EthTransport::CountRefused(const std::uint8_t* buffer, const sockaddr_in& sender,
                                socklen_t senderLength)
{
    if (!FromController(sender, senderLength)) return;
    NoteHeard();
    std::uint16_t kind = READ_RESPONSE;
    // The true length is unknown, only that it exceeded a packet, so the packet size is passed; it
    // satisfies the length test for data records.
    if (SourcePort(sender, senderLength) != controllerPort_)
        kind = KindOfUnsolicited(buffer, kTransportPacketSize);
    else
        ClearBinaryReply();
    Queue(QueueIndexOf(kind)).CountDropped(tervo::ERR_LENGTH);
}

// Receives and files packets until one of the wanted kind is filed, the time is up or an error
// occurs; other kinds met on the way are filed as well. A zero timeout makes one pass and returns
// its result, which can be RESULT_OK although nothing of that kind was filed.
TervoError EthTransport::EthReader(std::uint16_t kind, std::uint16_t timeoutMs)
{
    const std::uint32_t start = platform::TickCount();
    std::uint8_t packet[kTransportPacketSize];
    for (;;) {
        std::uint16_t wait = timeoutMs;
        if (timeoutMs != 0 && timeoutMs != kTransportWaitForever) {
            const std::uint16_t elapsed = ElapsedSince(start);
            // With a limit of 500 ms and 180 gone, the next wait gets 320.
            wait = elapsed >= timeoutMs ? 0 : static_cast<std::uint16_t>(timeoutMs - elapsed);
        }
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        // Created unlocked in each round; EthRecvPacket locks it once input is there.
        std::unique_lock<std::mutex> streamHold(streamLock_, std::defer_lock);
        const int received = EthRecvPacket(packet, wait, &sender, &senderLength, &streamHold);

        TervoError last = tervo::RESULT_OK;
        bool satisfied = false;
        if (received == tervo::ERR_LENGTH) {
            // Refused whole; the status poll reports it through the queue's drop count.
            CountRefused(packet, sender, senderLength);
        } else if (received < 0) {
            last = static_cast<TervoError>(received);
        } else {
            std::uint16_t filed = 0;
            last = FilePacket(packet, received, sender, senderLength, &filed);
            if (last == tervo::ERR_NO_MEMORY) return last;
            // A foreign or empty packet leaves filed at 0 and so does not satisfy even READ_ANY.
            satisfied = filed != 0 && (filed == kind || kind == READ_ANY);
        }
        // Released only after filing: otherwise ReadResponseInline could file a later response
        // ahead of this one.
        if (streamHold.owns_lock()) streamHold.unlock();

        if (satisfied || timeoutMs == 0) return last;
        if (timeoutMs == kTransportWaitForever) {
            // Without a limit a timeout is no reason to stop, but any other error is returned.
            if (last < 0 && last != tervo::ERR_TIMEOUT) return last;
            continue;
        }
        if (last < 0) return last;
        if (ElapsedSince(start) >= timeoutMs) return tervo::ERR_TIMEOUT;
    }
}

bool EthTransport::CanReadResponsesInline() const
{
    // A binary reply is read to its length, waiting for each part: the reader keeps it.
    return protocol_ == ETH_TCP && !BinaryReply();
}

bool EthTransport::ReadResponseInline()
{
    // Only tried, so the caller is not held up while the other reader is busy; false then leaves
    // the response to that reader. Once taken, the lock lasts until the packet is filed.
    std::unique_lock<std::mutex> streamHold(streamLock_, std::try_to_lock);
    if (!streamHold.owns_lock()) return false;
    std::uint8_t packet[kTransportPacketSize] = {};
    // Nothing, or the end of the stream, is left for the background reader to see.
    const int received = EthRecvTcp(packet, kTransportPacketSize, 0);
    if (received <= 0) return false;
    // A sender length of 0 tells FilePacket that the bytes came from the stream, so the blank
    // address is never examined.
    const sockaddr_in fromStream{};
    std::uint16_t filed = 0;
    FilePacket(packet, received, fromStream, 0, &filed);
    return filed != 0;
}

void EthTransport::WatchResponsesInBackground(bool watched)
{
    if (!readerSetInUse_.load()) return;
    // Should the stream fail to be watched again, the reader goes back to polling (at its next
    // wait at the latest) rather than miss what comes.
    if (!readerSet_.Watch(commandSocket_.Get(), watched) && watched) readerSetInUse_ = false;
}

TervoError EthTransport::Reader(std::uint16_t kind, std::uint16_t timeoutMs)
{
    return EthReader(kind, timeoutMs);
}
