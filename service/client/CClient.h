#pragma once
// One client session: a TCP connection accepted on port 8000, from the accept until the
// watchdog deletes it after its thread has ended.
//
// Threads: only the session thread reads the socket and touches the fields marked "session
// thread only". Any thread may write to the session (replies, unexpected device output, BOOTP
// notices, events): every write takes the send lock for its whole length, so two writes never
// interleave. The reply a binary session awaits may be written by the thread that posts it
// (see OfferDirectReply). The identity, the connection string and the event address are
// guarded by the session lock: taken shared to read them, exclusively to change them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/CListIndexTable.h"
#include "common/ProtocolCodes.h"
#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/BufferHelpers.h"
#include "core/CRequestQueue.h"
#include "core/CSharedLock.h"
#include "core/CThreadCore.h"
#include "core/HandOffSpin.h"
#include "core/DeviceRecord.h"
#include "core/RequesterInfo.h"
#include "net/CTcpCore.h"
#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"

// Session modes; the values are the TypeCode values that name them in log lines.
constexpr std::uint8_t SESSION_SERVER = tervo::TYPE_SERVER;
constexpr std::uint8_t SESSION_TEXT = tervo::TYPE_TEXT;
constexpr std::uint8_t SESSION_BINARY = tervo::TYPE_BINARY;

// The prompt that follows an answer of a SERVER session.
constexpr char kTextPrompt[] = "] ";
// The session's input line: 449 characters and the NUL.
constexpr std::size_t kSessionLineSize = 450;
// An IP address as text, with its NUL.
constexpr std::size_t kEventAddressSize = 128;
// How long Shutdown and the destructor wait for the session thread.
constexpr std::uint32_t kSessionStopWaitMs = 1000;

// What became of a reply that its poster wrote to the client itself.
struct DirectReply {
    tervo::DataHeader Header{};
    TervoError Result = 0;   // the reply's result
    std::uint32_t Size = 0;  // its data bytes
};

class CClient
{
public:
    // Copies the identity and takes ownership of the connected socket. Mode SERVER, the
    // finished event set (no thread runs yet), the disconnect event clear.
    CClient(const RequesterInfo& requester, std::unique_ptr<CTcpCore> socket);
    // Stops the thread (bounded wait, never on itself), closes the socket.
    ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // ---- identity (session lock) ----
    // Copies the session's RequesterInfo.
    void GetRequesterInfo(RequesterInfo& out);
    // The id the registry gave; 0 before AddClient.
    TervoId GetId();
    // Only the registry gives the id (AddClient).
    void SetId(TervoId id);
    // The session's label for log lines ("IoClient:Client[2001][cln:tcp:127.0.0.1:50123]").
    char* GetLabel(char* buffer, int size);

    // ---- attached device connection (session lock) ----
    // Copies the connection string (empty when not attached) into out (cut to size - 1).
    void GetConnectionString(char* out, std::size_t size);
    // Sets the connection string (CONNECT); an empty or null text detaches.
    void SetConnectionString(const char* text);
    void ClearConnectionString() { SetConnectionString(nullptr); }
    // True while the session names a device connection.
    bool IsAttached();

    // ---- event address (session lock) ----
    // Copies the registered event address; false (ip emptied, port -1) when none is registered.
    bool GetEventAddress(char* ip, std::size_t ipSize, std::int32_t& port);
    // Replaces the event address (the registry's AssignEventPort does the notice). -98 when
    // the copy cannot be made (the session then has none).
    TervoError SetEventAddressLocked(const char* ip, std::int32_t port);
    // The session lock itself, for the registry's AssignEventPort.
    CSharedLock& SessionLock() { return sessionLock_; }

    // ---- writers (send lock) ----
    // A binary reply: a PKT_SHORT preamble alone without header, else the data split into
    // packets of at most 5120 bytes. The result of the last write; -14 without a socket.
    TervoError SendBinaryReply(TervoError result, const tervo::DataHeader* header, const void* data,
                               int size);
    // Writes text (up to its NUL) and, when prompt is set, "] ". 0, or the failing write's code.
    TervoError SendTextReply(const char* text, bool prompt);
    // Writes bytes as they are. 0, or the failing write's code.
    TervoError SendRaw(const void* data, int size);
    // One event datagram from the event socket to the session's registered address, with
    // this sender id; nothing without an address. Data over one datagram (1012 bytes) is
    // refused with a WARNING. 0, -14 without an address, or the send's failure.
    TervoError SendEvent(TervoId sender, TervoEvent event, const void* data, int size,
                         TervoError error);
    // Device output that no command of the session waits for: raw bytes to a text session,
    // EVT_UNEXPECTED_REPLY datagrams to a binary one. True.
    bool SendUnexpectedIoReply(const void* data, int size);
    // A BOOTP request seen (withdrawn false) or withdrawn, for a session listening to BOOTP.
    void SendDhcpNotice(const DeviceRecord& request, std::uint32_t interfaceAddress,
                        bool withdrawn);

    // ---- the awaited reply, written by its poster ----
    // A binary session that waits for the device's reply to a DATA request writes nothing
    // else meanwhile. The thread that posts that reply (the device's I/O thread) may then write
    // it to the client itself rather than wake the session to do it: the client has its answer
    // one thread hand-off sooner. The poster tries one send that never waits, and only into a
    // free send lock; whatever does not go at once is queued for the session as before, with
    // the count of bytes already written. The poster holds the session pinned in the registry
    // (CDBClient::UseClient), so the socket stays open while it writes.
    // Session thread: offers the reply of this request; from here until EndDirectReply the
    // session writes nothing to the client.
    void OfferDirectReply(const tervo::DataHeader& awaited);
    // Session thread: withdraws the offer, waiting for a poster that is writing just now.
    // True when the reply went out whole (what went, in delivered); else the reply, if any
    // came, is queued.
    bool EndDirectReply(DirectReply& delivered);
    // Whether the offered reply went out whole: a cheap test for a waiter's spin.
    bool DirectReplyDone() const;
    // Posters: a device reply for this session. Written to the client at once when the
    // session offered it and the write goes without waiting; else queued (PostData's result).
    TervoError PostDeviceReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                               const void* data, std::uint32_t size, TervoError result);
    // Session thread: the rest of a one-packet binary reply whose first sent bytes its poster
    // wrote. The result of the write.
    TervoError SendBinaryReplyRest(TervoError result, const tervo::DataHeader& header,
                                   const void* data, int size, std::uint32_t sent);

    // ---- mode ----
    // SERVER -> TEXT or BINARY, TEXT -> SERVER; anything else is refused (false, mode kept).
    bool SwitchIoMode(std::uint8_t mode);
    std::uint8_t Mode() const { return mode_.load(); }

    // Sets the stop event, waits up to 1000 ms for the session thread (not when called on
    // that thread), then clears the identity's kind, transport and name, the connection string
    // and the event address. The connection is shut down both ways, so that the client sees
    // it end now rather than when the watchdog deletes the session (the socket itself stays
    // until then, for a writer that may still hold it).
    void Shutdown();

    // ---- parts the session thread and the modes use ----
    // The socket: read only by the session thread; write through the writers above.
    CTcpCore* Socket() { return socket_.get(); }
    CThreadCore& Thread() { return thread_; }
    // Device replies for this session; taken only by the session thread.
    CRequestQueue& Replies() { return replies_; }
    // The names numbered by LIST and by BOOTP notices.
    CListIndexTable& ListTable() { return listTable_; }
    // Set by EVT_FIRMWARE_MODE and EVT_DEVICE_DISCONNECTED; the session thread reacts.
    platform::ManualResetEvent& DisconnectEvent() { return disconnectEvent_; }
    // Set while no session thread runs.
    platform::ManualResetEvent& FinishedEvent() { return finishedEvent_; }

    // Session thread only: a CONNECT, DISCONNECT or DATA waits for its device reply.
    bool AwaitingReply = false;
    // Session thread only: a binary request was just read, so the next one is likely soon.
    bool ExpectsNextRequest = false;
    // Session thread only: the short wait for a next request (see AwaitNextRequest).
    HandOffSpin& NextRequestSpin() { return nextRequestSpin_; }
    // Session thread only: the header of the request whose reply is awaited.
    tervo::DataHeader PendingHeader{};
    // Session thread only: the text line typed so far (SERVER mode) and its length.
    char InputLine[kSessionLineSize] = {};
    int InputLength = 0;
    // Session thread only: '+' characters at the end of the pass-through input so far.
    int PlusCount = 0;

private:
    void StopThread();
    TervoError SendLocked(const void* data, int size);
    void SendUnexpectedDatagrams(const std::uint8_t* data, int size);
    bool IsDirectReply(const tervo::DataHeader& header, std::uint32_t size, TervoError result);
    TervoError WriteDirectReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                                const void* data, std::uint32_t size, TervoError result);

    // States of the direct reply: no offer; offered; a poster is writing; written whole.
    enum : int {
        kDirectNone,
        kDirectOffered,
        kDirectWriting,
        kDirectDone
    };

    CSharedLock sessionLock_;  // identity, connection string, event address
    RequesterInfo requester_;
    char connection_[kConnectionStrSize] = {};
    TextBuffer eventAddress_;  // none until registered
    std::int32_t eventPort_ = -1;
    platform::CriticalSection sendLock_;  // one write at a time to the socket
    std::unique_ptr<CTcpCore> socket_;
    CThreadCore thread_;
    CListIndexTable listTable_;
    platform::ManualResetEvent disconnectEvent_{false};
    std::atomic<std::uint8_t> mode_{SESSION_SERVER};
    platform::ManualResetEvent finishedEvent_{true};
    CRequestQueue replies_;
    std::atomic<int> directState_{kDirectNone};
    tervo::DataHeader directAwaited_{};  // set by the session before it offers
    DirectReply directDone_;             // set by the poster before kDirectDone
    HandOffSpin nextRequestSpin_{HandOffSpin::kNextRequestSpinTime};
};
