/*
 * Holds one client session: its identity, its TCP socket, its event address and the replies queued
 * for it. sessionLock_ covers identity, connection and event address, while sendLock_ keeps the
 * packets of one reply together on the socket. Replies normally go through the queue to the
 * session, but a device thread may write an awaited one itself: OfferDirectReply opens the offer,
 * PostDeviceReply claims it through directState_, and EndDirectReply closes it. Events leave by
 * the shared UDP socket of the client server instead.
 */
#include "client/CClient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "client/CClientSrv.h"
#include "client/CDBClient.h"
#include "client/ClientModes.h"
#include "client/ClientServices.h"
#include "common/BinaryReply.h"
#include "common/DeviceInfoRecord.h"
#include "common/EventPacket.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"
#include "device/DeviceInfoBlock.h"
#include "platform/Clock.h"

namespace {

// "\r\n%2.2i DHCP ..." lines and the other texts a session writes itself.
constexpr int kNoticeLineSize = 450;
// Six two-digit groups, five colons and the terminator: 12 + 5 + 1 = 18.
constexpr int kMacTextSize = 18;

// Borrowed from the client server; null while no services are set, so callers must test it.
CUdpSrvCore* EventSocket()
{
    ClientServices* services = Services();
    return services != nullptr ? &services->ClientServer().EventSocket() : nullptr;
}

// Returns 0 for an unattached session or when no services are set; SendUnexpectedDatagrams takes 0
// as a reason to send nothing.
TervoId ConnectionIdOf(const char* connection)
{
    ClientServices* services = Services();
    if (services == nullptr || connection == nullptr || connection[0] == '\0') return 0;
    return services->ConnectionRegistry().GetConnectionId(connection);
}

}  // namespace

CClient::CClient(const RequesterInfo& requester, std::unique_ptr<CTcpCore> socket)
    : socket_(std::move(socket))
{
    CopyRequesterInfo(requester, requester_);
}

CClient::~CClient()
{
    // The thread is told to stop before the members it works with are released.
    StopThread();
    {
        // Taking the lock lets a send in progress on another thread finish before the socket goes.
        platform::CriticalSectionLock hold(sendLock_);
        socket_.reset();
    }
    eventAddress_.reset();
    disconnectEvent_.Close();
    finishedEvent_.Close();
    replies_.Clear();
}

void CClient::GetRequesterInfo(RequesterInfo& out)
{
    SharedReadGuard hold(sessionLock_);
    CopyRequesterInfo(requester_, out);
}

TervoId CClient::GetId()
{
    SharedReadGuard hold(sessionLock_);
    return requester_.Id;
}

void CClient::SetId(TervoId id)
{
    SharedWriteGuard hold(sessionLock_);
    requester_.Id = id;
}

char* CClient::GetLabel(char* buffer, int size)
{
    // Works on a copy, so the label is formatted without holding sessionLock_.
    RequesterInfo identity;
    GetRequesterInfo(identity);
    return GetClientStr(identity, buffer, size);
}

// Hands out a copy, because another thread may change the string as soon as the lock is released.
void CClient::GetConnectionString(char* out, std::size_t size)
{
    SharedReadGuard hold(sessionLock_);
    CopyText(out, size, connection_);
}

void CClient::SetConnectionString(const char* text)
{
    SharedWriteGuard hold(sessionLock_);
    CopyText(connection_, sizeof connection_, text);
}

bool CClient::IsAttached()
{
    SharedReadGuard hold(sessionLock_);
    // An empty string is the only mark of an unattached session; Shutdown clears it the same way.
    return connection_[0] != '\0';
}

bool CClient::GetEventAddress(char* ip, std::size_t ipSize, std::int32_t& port)
{
    SharedReadGuard hold(sessionLock_);
    CopyText(ip, ipSize, eventAddress_ ? eventAddress_.get() : nullptr);
    // Address and port are read under one hold, so they belong together; without an address the
    // port is -1.
    port = eventAddress_ ? eventPort_ : -1;
    return eventAddress_ != nullptr;
}

// Takes no lock itself: the caller must hold sessionLock_ for writing. If the copy fails, the old
// address is gone too and the port becomes -1, so no port stands without an address.
TervoError CClient::SetEventAddressLocked(const char* ip, std::int32_t port)
{
    eventAddress_ = DuplicateString(ip);
    eventPort_ = eventAddress_ ? port : -1;
    return eventAddress_ ? 0 : tervo::ERR_NO_MEMORY;
}

// The caller must hold sendLock_. A negative result is an error; other values count as success to
// the callers here.
TervoError CClient::SendLocked(const void* data, int size)
{
    if (!socket_ || !socket_->IsAttached()) return tervo::ERR_CLOSED;
    const TervoError code = socket_->SendAll(data, size);
    if (code == tervo::ERR_TIMEOUT) {
        // The peer's address only: the identity's lock comes before the send lock.
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "CClient::SendLocked",
                 "Client at %s:%i took no data for %i ms: its session ends", socket_->PeerAddress(),
                 socket_->PeerPort(), kTcpSendTimeoutMs);
    }
    return code;
}

TervoError CClient::SendBinaryReply(TervoError result, const tervo::DataHeader* header,
                                    const void* data, int size)
{
    // One hold for the whole reply, so that its packets reach the client back to back.
    platform::CriticalSectionLock hold(sendLock_);
    if (!socket_) return tervo::ERR_CLOSED;
    // Each packet goes through SendLocked, which relies on the hold taken above.
    const int written = tervo::SendSplitReply(
        result, header, data, size, [this](const std::uint8_t* packet, std::size_t length) {
            return static_cast<int>(SendLocked(packet, static_cast<int>(length)));
        });
    return static_cast<TervoError>(written);
}

// Text and prompt go out under one hold, so no other reply gets between them. Null or empty text
// sends only the prompt, if one is wanted, and a failed text send skips the prompt.
TervoError CClient::SendTextReply(const char* text, bool prompt)
{
    platform::CriticalSectionLock hold(sendLock_);
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    if (length > 0) {
        const TervoError code = SendLocked(text, length);
        if (code < 0) return code;
    }
    if (prompt) {
        const TervoError code = SendLocked(kTextPrompt, static_cast<int>(sizeof kTextPrompt - 1));
        if (code < 0) return code;
    }
    return 0;
}

TervoError CClient::SendRaw(const void* data, int size)
{
    // Nothing to send counts as success. Below, any result that is not negative is also turned
    // into 0.
    if (data == nullptr || size < 1) return 0;
    platform::CriticalSectionLock hold(sendLock_);
    const TervoError code = SendLocked(data, size);
    return code < 0 ? code : 0;
}

// Cuts the data into event datagrams of at most kUnexpectedReplyPiece bytes; two and a half pieces
// of data make three datagrams, the last half full. Without an event address, a connection id or a
// socket the data is dropped. A failed send ends the loop, so the client gets no later pieces
// after a gap.
void CClient::SendUnexpectedDatagrams(const std::uint8_t* data, int size)
{
    char ip[kEventAddressSize];
    std::int32_t port = -1;
    char connection[kConnectionStrSize];
    if (!GetEventAddress(ip, sizeof ip, port)) return;
    GetConnectionString(connection, sizeof connection);
    const TervoId sender = ConnectionIdOf(connection);
    CUdpSrvCore* socket = EventSocket();
    if (sender == 0 || socket == nullptr) return;

    std::uint8_t datagram[tervo::kUnexpectedReplyDatagram];
    for (int offset = 0; offset < size;) {
        const int piece = std::min<int>(size - offset, tervo::kUnexpectedReplyPiece);
        const int length =
            tervo::WriteEventDatagram(datagram, sizeof datagram, tervo::EVT_UNEXPECTED_REPLY, 0,
                                      sender, data + offset, piece);
        if (length < 0) return;  // cannot happen with pieces of this size; never send a failure
        const TervoError code = socket->SendTo(datagram, length, ip, port);
        if (code < 0) {
            TervoLog(LOG_WARNING, GetId(), "CClient::SendUnexpectedIoReply",
                     "Failed to send event 0x%4.4X to %s:%i with error %i",
                     tervo::EVT_UNEXPECTED_REPLY, ip, port, code);
            return;
        }
        offset += piece;
    }
}

TervoError CClient::SendEvent(TervoId sender, TervoEvent event, const void* data, int size,
                              TervoError error)
{
    const TervoId id = GetId();
    // A negative size is an encoder's failure: an event made of it would tell the client
    // nothing, or something wrong.
    if (size < 0 || (size > 0 && data == nullptr)) {
        // This check comes before the size limit, where a negative size cast to size_t would look
        // like a huge one. Size 0 with null data passes: an event may carry no data.
        TervoLog(LOG_WARNING, id, "CClient::SendEvent",
                 "Event 0x%4.4X without valid data (size %i) is not sent", event, size);
        return tervo::ERR_INVALID_ARGUMENT;
    }
    if (static_cast<std::size_t>(size) > tervo::kMaxEventData) {
        TervoLog(LOG_WARNING, id, "CClient::SendEvent",
                 "Event 0x%4.4X with %i data bytes exceeds one datagram and is not sent", event,
                 size);
        return tervo::ERR_BUFFER_TOO_SMALL;
    }
    char ip[kEventAddressSize];
    std::int32_t port = -1;
    // A session that has set no event address gets ERR_CLOSED, without a log line.
    if (!GetEventAddress(ip, sizeof ip, port)) return tervo::ERR_CLOSED;
    CUdpSrvCore* socket = EventSocket();
    if (socket == nullptr) return tervo::ERR_CLOSED;
    std::uint8_t datagram[tervo::kMaxEventDatagram];
    const int length = tervo::WriteEventDatagram(datagram, sizeof datagram, event, error, sender,
                                                 data, static_cast<std::size_t>(size));
    if (length < 0) return tervo::ERR_BUFFER_TOO_SMALL;
    const TervoError code = socket->SendTo(datagram, length, ip, port);
    if (code < 0) {
        TervoLog(LOG_WARNING, id, "CClient::SendEvent",
                 "Failed to send event 0x%4.4X to %s:%i with error %i", event, ip, port, code);
        return code;
    }
    return 0;
}

// A binary session gets the bytes as events, any other mode gets them raw on its TCP socket. The
// result is true in every case, so a failed send does not reach the caller.
bool CClient::SendUnexpectedIoReply(const void* data, int size)
{
    if (data == nullptr || size < 1) return true;
    const std::uint32_t start = platform::TickCount();
    if (Mode() == SESSION_BINARY) {
        SendUnexpectedDatagrams(static_cast<const std::uint8_t*>(data), size);
    } else {
        SendRaw(data, size);
    }
    char label[kLabelSize];
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    TervoLog(LOG_TRACE, GetId(), "CClient::SendUnexpectedIoReply",
             "Client %s sent %i bytes of unexpected reply - took %i ms",
             GetLabel(label, sizeof label), size, static_cast<int>(platform::TickCount() - start));
    return true;
}

void CClient::SendDhcpNotice(const DeviceRecord& request, std::uint32_t interfaceAddress,
                             bool withdrawn)
{
    std::uint16_t index = CListIndexTable::kNoIndex;
    if (withdrawn) {
        // Forgetting the connection lets a later request from it be announced again.
        listTable_.Remove(request.Connection);
    } else if (listTable_.Add(request.Connection, index) != 0) {
        return;  // listed already (or no room): this session has been told
    }

    if (Mode() == SESSION_BINARY) {
        DeviceInfoBlock block;
        GetDeviceInfoRecord(request, block);
        // The index is the entry's place in this session's own table; a withdrawn entry has none
        // any more.
        block.ListIndex = withdrawn ? kNoListIndex : static_cast<std::int16_t>(index);
        block.InterfaceAddress = interfaceAddress;
        std::uint8_t encoded[tervo::kDeviceInfoEventBufferSize];
        const int length =
            tervo::EncodeDeviceInfo(encoded, sizeof encoded, ToDeviceInfoFields(block));
        if (length < 0) return;
        // A withdrawal goes out as EVT_DHCP_REQUEST, a new entry as EVT_DEVICE_FOUND.
        SendEvent(request.Id, withdrawn ? tervo::EVT_DHCP_REQUEST : tervo::EVT_DEVICE_FOUND,
                  encoded, length, 0);
        return;
    }
    // A text session is not told of a withdrawal, but its table entry has already been removed
    // above.
    if (withdrawn) return;
    // A MAC request's address field holds the six MAC bytes, not text.
    BoundedText<kMacTextSize> mac("%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", request.Mac[0],
                                  request.Mac[1], request.Mac[2], request.Mac[3], request.Mac[4],
                                  request.Mac[5]);
    // Index 3 and address 0x0A000001 print as "03 DHCP", the MAC and connection texts, then
    // 0x0A000001.
    BoundedText<kNoticeLineSize> line(
        "\r\n%2.2i DHCP %s %s 0x%8.8X %s %i\r\n", static_cast<int>(index), mac.c_str(),
        request.Connection, interfaceAddress, request.Model, static_cast<int>(request.Serial));
    SendTextReply(line, false);
}

void CClient::OfferDirectReply(const tervo::DataHeader& awaited)
{
    // Written before the release store, so a poster that claims the offer sees the whole header.
    // It must stay unchanged until EndDirectReply has closed the offer, as a poster may be reading
    // it.
    directAwaited_ = awaited;
    directState_.store(kDirectOffered, std::memory_order_release);
}

// Closes the offer and tells whether a device thread wrote the reply. On false, delivered is left
// untouched and the reply, if one came, is in the queue.
bool CClient::EndDirectReply(DirectReply& delivered)
{
    for (;;) {
        int state = directState_.load(std::memory_order_acquire);
        if (state == kDirectWriting) {
            // One send that never waits, or the queueing of the reply: a moment.
            std::this_thread::yield();
            continue;
        }
        // The exchange fails when a poster claims the offer after the load above, or spuriously;
        // the loop then looks at the state again.
        if (directState_.compare_exchange_weak(state, kDirectNone, std::memory_order_acq_rel)) {
            if (state != kDirectDone) return false;
            // directDone_ was filled before kDirectDone was published, and the acquire order makes
            // it visible here.
            delivered = directDone_;
            return true;
        }
    }
}

bool CClient::DirectReplyDone() const
{
    // Only looks: the state stays kDirectDone until EndDirectReply collects the result.
    return directState_.load(std::memory_order_acquire) == kDirectDone;
}

// Only the reply the session would forward as it is, in one packet, with nothing queued
// before it.
bool CClient::IsDirectReply(const tervo::DataHeader& header, std::uint32_t size, TervoError result)
{
    const tervo::DataHeader& awaited = directAwaited_;
    // directAwaited_ may be read here because the poster holds kDirectWriting, which makes
    // EndDirectReply wait. The count is tested under the queue lock held by WriteDirectReply; a
    // reply already queued must go first.
    return Mode() == SESSION_BINARY && header.Cmd == tervo::CMD_DATA && header.Cmd == awaited.Cmd &&
           header.Type == awaited.Type && header.Id == awaited.Id &&
           !MoreRepliesFollow(header, result) && tervo::IsLastReplyPiece(size) &&
           replies_.Count() == 0;
}

TervoError CClient::WriteDirectReply(const RequesterInfo& requester,
                                     const tervo::DataHeader& header, const void* data,
                                     std::uint32_t size, TervoError result)
{
    {
        // The queue stays locked from the test that it is empty until the reply is written or
        // queued, so that no reply of another poster gets between the bytes written here and
        // their rest.
        platform::CriticalSectionLock queueHold(replies_.Lock());
        // The session writes nothing while its offer stands, but a writer that would have to
        // wait for the send lock is left to the session.
        if (!IsDirectReply(header, size, result) || !sendLock_.TryEnter())
            return replies_.PostData(requester, header, data, size, result);
        std::array<std::uint8_t, tervo::kMaxReplyPacket> packet;
        // A packet that cannot be built, or a missing socket, is treated as nothing sent, so the
        // whole reply is queued below.
        const int length =
            tervo::WriteDataPacket(packet.data(), packet.size(), result, header, data, size);
        TervoError sent = length > 0 && socket_ ? socket_->SendNow(packet.data(), length)
                                                : TervoError{tervo::ERR_CLOSED};
        sendLock_.Leave();
        // If SendNow takes 25 bytes of a 40-byte packet, the reply is queued with sent = 25, and
        // SendBinaryReplyRest can write the last 15.
        if (sent != length) {
            // Not at once, or not all: the session writes it, or the rest, with its bounded
            // write (and meets the same error, if there was one).
            if (sent < 0) sent = 0;
            const TervoError posted = replies_.PostData(requester, header, data, size, result,
                                                        static_cast<std::uint32_t>(sent));
            // Without its rest the link cannot be read right any more.
            if (posted != tervo::RESULT_OK && sent > 0) socket_->Abandon();
            return posted;
        }
    }
    // The result is filled in before the state says done, and the event is set last, so a session
    // that wakes on it finds both ready.
    directDone_.Header = header;
    directDone_.Result = result;
    directDone_.Size = size;
    directState_.store(kDirectDone, std::memory_order_release);
    replies_.Posted().SetWakingAfterUnlock();
    return tervo::RESULT_OK;
}

TervoError CClient::PostDeviceReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                                    const void* data, std::uint32_t size, TervoError result)
{
    int offered = kDirectOffered;
    // Only one poster can move the offer from offered to writing. Any other, or one that comes
    // with no offer open, takes the queue.
    if (!directState_.compare_exchange_strong(offered, kDirectWriting, std::memory_order_acq_rel))
        return replies_.PostData(requester, header, data, size, result);
    // The session waits without a write of its own until this thread leaves kDirectWriting.
    const TervoError posted = WriteDirectReply(requester, header, data, size, result);
    int writing = kDirectWriting;
    // Succeeds only if the reply was queued instead of written, which withdraws the offer. After a
    // direct write the state is already kDirectDone and must stay so for EndDirectReply.
    directState_.compare_exchange_strong(writing, kDirectNone, std::memory_order_acq_rel);
    return posted;
}

// Builds the same packet again and skips the bytes already sent. Result, header and data must
// therefore equal those of the first attempt, or the rest would not fit what the client has.
TervoError CClient::SendBinaryReplyRest(TervoError result, const tervo::DataHeader& header,
                                        const void* data, int size, std::uint32_t sent)
{
    std::array<std::uint8_t, tervo::kMaxReplyPacket> packet;
    const int length = tervo::WriteDataPacket(packet.data(), packet.size(), result, header, data,
                                              size < 0 ? 0 : static_cast<std::size_t>(size));
    // The negative length is tested first, before the cast would make it large. A count that
    // leaves nothing to send is an error, not an empty success.
    if (length < 0 || sent >= static_cast<std::uint32_t>(length))
        return tervo::ERR_INVALID_ARGUMENT;
    platform::CriticalSectionLock hold(sendLock_);
    return SendLocked(packet.data() + sent, length - static_cast<int>(sent));
}

bool CClient::SwitchIoMode(std::uint8_t mode)
{
    const std::uint8_t from = Mode();
    // Server mode leads to text or binary, and text leads back to server. Binary mode has no way
    // out here, and switching to the current mode is refused.
    const bool allowed =
        (from == SESSION_SERVER && (mode == SESSION_TEXT || mode == SESSION_BINARY)) ||
        (from == SESSION_TEXT && mode == SESSION_SERVER);
    if (!allowed) return false;
    mode_ = mode;
    char label[kLabelSize];
    TervoLog(LOG_INFO, GetId(), "CClient::SwitchIoMode", "Client[%s]: %s -> %s",
             GetLabel(label, sizeof label), tervo::GetTypeStr(from), tervo::GetTypeStr(mode));
    return true;
}

void CClient::StopThread()
{
    // The session thread itself ends sessions too (KILL, a closed socket): it must not wait
    // for itself, only tell itself to stop.
    thread_.StopEvent().Set();
    if (thread_.Thread().IsCurrentThread()) {
        return;
    }
    // Any other thread waits for the session thread, for at most kSessionStopWaitMs.
    thread_.StopRestartable(kSessionStopWaitMs);
}

// Ends the session but keeps the object: the socket is abandoned rather than freed, which is left
// to the destructor. The identity is cleared except for its Id, which GetId still returns.
void CClient::Shutdown()
{
    StopThread();
    if (socket_) socket_->Abandon();
    // Taken only after StopThread, because the session thread may need this lock to finish.
    SharedWriteGuard hold(sessionLock_);
    requester_.Kind = 0;
    requester_.Transport = 0;
    std::memset(requester_.Name, 0, sizeof requester_.Name);
    connection_[0] = '\0';
    eventAddress_.reset();
    eventPort_ = -1;
}
