/*
 * Carries requests from blocking callers to the service over one socket that lives in the
 * channel's own thread. A caller fills the shared request, emits a queued signal and sleeps; the
 * channel thread numbers and writes the packets, collects what comes back in the shared reply and
 * wakes the caller through a counter. Transact waits for its whole reply, while Send and SendBatch
 * wait only for the write and leave the answers to TakeReply. One mutex lets a single caller in at
 * a time, and where the request and reply mutexes are held together the request's is taken first.
 * Open must succeed before any request, and Close must precede another Open.
 */
#include "client/channel/CTervoIoChannel.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>

#include "common/BinaryReply.h"
#include "common/ResultCodes.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/records/ConnectionAddress.h"
#include "client/records/ConnectionInfo.h"
#include "client/records/DeviceInfo.h"

using namespace tervo;

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kFlushTimeoutMs = 5000;
constexpr int kPacketPartTimeoutMs = 30000;
// Waits without a limit still look every so often whether the channel thread has ended, so a
// request posted just as the channel closes cannot leave its caller waiting for ever.
constexpr int kLivenessCheckMs = 1000;
constexpr int kProgressBytes = 1024;
constexpr int kProgressPatternCount = 100;
constexpr quint16 kMaxRequestData = 0xFFFF;
constexpr int kServerWaitMs = 500;
constexpr int kSequenceIds = 256;
// A larger number would be cut to 16 bits and reach another port.
constexpr int kMaxPort = 0xFFFF;

// Sent as plain text before any packet; the service's answer to it is already read as a packet.
const QByteArray kBinaryModeRequest = QByteArrayLiteral("binary\r");

// Shared by all channels of the process; an Open that finds its channel stopped sets both counters
// back to zero.
std::atomic<int> g_sentCount{0};
std::atomic<int> g_receivedCount{0};
std::atomic<int> g_firstSequenceIdForTesting{-1};

// These modes wait without a time limit and report progress while the reply is still growing.
bool IsDelayMode(quint8 ioMode)
{
    return ioMode == IO_DELAY || ioMode == IO_DELAY_CHECK;
}

// Time-outs travel as signed 16-bit values: 0 asks for the default, -1 for no limit.
int EffectiveTimeout(int timeoutMs)
{
    // The cut to 16 bits is part of the rule: 40000 becomes -25536 and so means no limit, 65536
    // becomes 0 and so means the default, and 32767 is the longest finite time-out.
    const qint16 value = static_cast<qint16>(timeoutMs);
    if (value == 0) return CTervoIoChannel::kDefaultTimeoutMs;
    if (value < 0) return CTervoIoChannel::kNoTimeout;
    return value;
}

// The reply up to its first NUL, as text.
QString ReplyText(const QByteArray& reply)
{
    const int nul = reply.indexOf('\0');
    return QString::fromLatin1(nul >= 0 ? reply.left(nul) : reply);
}

// Occurrences of pattern in reply, each search starting one byte after the previous find; a
// find at offset 0 ends the count without counting.
int CountPattern(const QByteArray& reply, const QByteArray& pattern)
{
    int count = 0;
    int from = 0;
    for (;;) {
        const int at = reply.indexOf(pattern, from);
        // Not found (-1) ends the count as well. With the pattern "," the reply "a,b,c" has finds
        // at 1 and 3 and gives 2, while ",a" gives 0.
        if (at <= 0) return count;
        ++count;
        from = at + 1;
    }
}

}  // namespace

CTervoIoChannel::CTervoIoChannel()
{
    m_thread.setObjectName(QStringLiteral("IoChannel"));
    // The object lives in the thread it owns, so its queued slots run there. The two direct
    // connections below run there too, because QThread emits started and finished from the new
    // thread itself; a queued slot for finished would come after the event loop has ended.
    moveToThread(&m_thread);
    connect(this, &CTervoIoChannel::FireCommandReady, this, &CTervoIoChannel::OnCommandAvailable,
            Qt::QueuedConnection);
    connect(&m_thread, &QThread::started, this, &CTervoIoChannel::OnInitalize,
            Qt::DirectConnection);
    connect(&m_thread, &QThread::finished, this, &CTervoIoChannel::OnShutdown,
            Qt::DirectConnection);
}

CTervoIoChannel::~CTervoIoChannel()
{
    // Cuts this object's own signals first, so that closing tells no receiver about the shutdown.
    // The connections from m_thread stay, so OnShutdown still runs and deletes the socket.
    disconnect(this, nullptr, nullptr, nullptr);
    Close();
    QMutexLocker replyLock(&m_replyMutex);
    WakeReplyWaiter(ERR_SERVER_CLOSED);
    m_reply.Reset();
    m_request.Reset();
}

bool CTervoIoChannel::IsRunning() const
{
    return m_thread.isRunning();
}

bool CTervoIoChannel::IsConnected() const
{
    // The flag is set once the binary request is written, which is shortly before the handshake's
    // answer is in.
    return IsRunning() && m_socketConnected;
}

void CTervoIoChannel::GetPacketCounters(int& sent, int& received)
{
    sent = g_sentCount;
    received = g_receivedCount;
}

void CTervoIoChannel::SetFirstSequenceIdForTesting(int seq)
{
    g_firstSequenceIdForTesting = seq;
}

TervoError CTervoIoChannel::Open(const QString& host, int port, QString& reply)
{
    // A failed connect leaves the thread running, so even then Close must come before the next
    // Open.
    if (IsRunning()) return ERR_SERVER_BUSY;
    QMutexLocker transaction(&m_transactionMutex);
    g_sentCount = 0;
    g_receivedCount = 0;
    // Host names are not looked up: QHostAddress parses numeric addresses only, so "localhost" is
    // refused here.
    if (QHostAddress(host).isNull() || port <= 0 || port > kMaxPort) return ERR_INVALID_ARGUMENT;
    m_host = host;
    m_port = port;

    // Held from before the start until the wait releases it, so the thread cannot report its
    // result unseen. The wait needs no time limit of its own because each way out of OnInitalize
    // wakes it.
    QMutexLocker replyLock(&m_replyMutex);
    const quint64 wakes = m_replyWakes;
    m_thread.start(QThread::InheritPriority);
    while (m_replyWakes == wakes)
        m_replyArrived.wait(&m_replyMutex);
    const TervoError result = m_replyResult;
    reply = ReplyText(m_reply.data).trimmed();
    m_reply.Reset();
    return result;
}

// Takes no mutex, so it can end the channel while a request is waiting; OnShutdown wakes that
// caller. It must be called from another thread than the channel's, since it waits for that thread
// to end.
void CTervoIoChannel::Close()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
}

void CTervoIoChannel::OnInitalize()
{
    const int fixedSeq = g_firstSequenceIdForTesting;
    // A negative test value, the default, selects a random start from 0 to 255.
    m_sequenceId = static_cast<quint8>(
        fixedSeq >= 0 ? fixedSeq : QRandomGenerator::securelySeeded().bounded(kSequenceIds));
    g_sentCount = 0;
    g_receivedCount = 0;

    m_socket = new QTcpSocket;
    connect(m_socket, &QTcpSocket::connected, this, &CTervoIoChannel::FireChannelConnected);
    // Slots run in the order of connection: the flag is cleared and a waiting caller woken before
    // the shutdown is announced to others.
    connect(m_socket, &QTcpSocket::disconnected, this, &CTervoIoChannel::OnSocketDisconnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &CTervoIoChannel::FireChannelShutdown);

    m_socket->connectToHost(m_host, static_cast<quint16>(m_port), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(kConnectTimeoutMs)) {
        m_socket->abort();
        FinishOpen(ERR_SERVER_CLOSED);
        return;
    }
    // Requests are small and each is written at once: Nagle's algorithm would hold one back
    // until the service acknowledged the one before (a stream of transfer lines above all).
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_socket->write(kBinaryModeRequest) != kBinaryModeRequest.size()) {
        m_socket->abort();
        FinishOpen(ERR_PROTOCOL);
        return;
    }
    if (!WaitForBytesWritten()) {
        m_socket->abort();
        FinishOpen(ERR_SERVER_CLOSED);
        return;
    }
    m_socketConnected = true;

    // ReadPacket reports two things: its return value says whether a packet could be read, and
    // result is the code the service put into it. A read failure takes precedence when Open is
    // woken.
    QMutexLocker replyLock(&m_replyMutex);
    PacketRecord packet;
    bool headerRead = false;
    TervoError result = 0;
    const TervoError error = ReadPacket(packet, headerRead, result);
    m_reply = packet;
    // Connected only now, so that OnReplyAvailable cannot take the handshake's answer away from
    // the read above.
    connect(m_socket, &QTcpSocket::readyRead, this, &CTervoIoChannel::OnReplyAvailable,
            Qt::UniqueConnection);
    m_socket->readAll();  // nothing else belongs to the handshake
    WakeReplyWaiter(error != 0 ? error : result);
}

// For the failures that come before OnInitalize takes the reply mutex itself.
void CTervoIoChannel::FinishOpen(TervoError result)
{
    QMutexLocker replyLock(&m_replyMutex);
    WakeReplyWaiter(result);
}

// The caller must hold m_replyMutex. Waiters compare m_replyWakes with the value they saw earlier,
// so a wake that comes before the wait is not lost and a spurious one is ignored.
void CTervoIoChannel::WakeReplyWaiter(TervoError result)
{
    m_replyResult = result;
    m_replyComplete = true;
    ++m_replyWakes;
    m_replyArrived.wakeAll();
}

void CTervoIoChannel::OnShutdown()
{
    if (m_socket != nullptr)
        disconnect(m_socket, &QTcpSocket::readyRead, this, &CTervoIoChannel::OnReplyAvailable);
    {
        // Released again before the abort below: aborting a connected socket emits disconnected,
        // and OnSocketDisconnected locks the same mutex.
        QMutexLocker replyLock(&m_replyMutex);
        WakeReplyWaiter(ERR_SERVER_CLOSED);
    }
    m_socketConnected = false;
    if (m_socket != nullptr) {
        m_socket->abort();
        delete m_socket;  // in the thread it lives in
        m_socket = nullptr;
    }
}

void CTervoIoChannel::OnSocketDisconnected()
{
    // The service ended the session: a caller waiting for a reply learns it now instead of
    // waiting for its time-out (or for ever, in a delay mode).
    m_socketConnected = false;
    QMutexLocker replyLock(&m_replyMutex);
    // The answer to a send-only request may have come just before the end (the service answers
    // the end of a firmware download, then ends the session): TakeReply must still see its
    // result. Nobody waits on the condition then.
    if (!m_expectReply && m_reply.cmd == CMD_DATA) return;
    WakeReplyWaiter(ERR_SERVER_CLOSED);
}

// The time-out applies to each step of progress, not to the whole: a slow connection that keeps
// taking bytes does not fail.
bool CTervoIoChannel::WaitForBytesWritten()
{
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(kFlushTimeoutMs)) return false;
    }
    return true;
}

// The limit restarts whenever bytes arrive. A part of 10 bytes that comes one byte every 20
// seconds is still read, but a silence of 30 seconds ends it.
bool CTervoIoChannel::WaitForBytes(qint64 count)
{
    while (m_socket->bytesAvailable() < count) {
        if (!m_socket->waitForReadyRead(kPacketPartTimeoutMs)) return false;
    }
    return true;
}

TervoError CTervoIoChannel::ReadPart(char* out, qint64 count)
{
    // Tells silence (ERR_NO_RESPONSE) from a part that broke off (ERR_LENGTH). In the second case
    // the bytes stay in the socket, and OnReplyAvailable discards them.
    if (!WaitForBytes(count)) return m_socket->bytesAvailable() == 0 ? ERR_NO_RESPONSE : ERR_LENGTH;
    return m_socket->read(out, count) == count ? TervoError(RESULT_OK) : TervoError(ERR_LENGTH);
}

TervoError CTervoIoChannel::ReadPacket(PacketRecord& packet, bool& headerRead, TervoError& result)
{
    packet.Reset();
    headerRead = false;
    result = 0;
    // A closed socket is still read while it has buffered bytes, so an answer sent just before the
    // end is not lost.
    if (m_socket == nullptr ||
        (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0))
        return ERR_SERVER_CLOSED;

    std::uint8_t preambleBytes[kPreambleSize];
    TervoError error = ReadPart(reinterpret_cast<char*>(preambleBytes), kPreambleSize);
    if (error != 0) return error;
    PacketPreamble preamble{};
    ReadPreamble(preambleBytes, kPreambleSize, preamble);
    result = preamble.Error;
    // A short packet is the preamble alone: its error code is the whole answer, and headerRead
    // stays false so that the caller does not use the header fields.
    if (preamble.Marker == PKT_SHORT) return RESULT_OK;
    if (preamble.Version != PROTOCOL_VERSION) return ERR_PROTOCOL_VERSION;
    if (preamble.Marker != PKT_DATA) return kErrorBadMarker;

    std::uint8_t headerBytes[kDataHeaderSize];
    error = ReadPart(reinterpret_cast<char*>(headerBytes), kDataHeaderSize);
    if (error != 0) return error;
    DataHeader header{};
    ReadDataHeader(headerBytes, kDataHeaderSize, header);
    headerRead = true;
    packet.cmd = header.Cmd;
    packet.type = header.Type;
    packet.ioMode = header.IoMode;
    packet.seq = header.Id;
    packet.wait = header.Wait;
    // Checked before the buffer is sized, so a wrong length neither allocates memory nor waits for
    // bytes that will not come.
    if (header.DataSize > kMaxReplyPiece) return ERR_LENGTH;
    if (header.DataSize == 0) return RESULT_OK;
    packet.data.resize(header.DataSize);
    return ReadPart(packet.data.data(), header.DataSize);
}

void CTervoIoChannel::OnReplyAvailable()
{
    if (m_repliesHeld) return;
    // Several packets may have arrived under one readyRead, and bytes left in the buffer raise no
    // further signal, so the loop drains them. The lock is taken anew for each packet.
    while (m_socket != nullptr && m_socket->bytesAvailable() > 0) {
        QMutexLocker replyLock(&m_replyMutex);
        const bool expectReply = m_expectReply;
        PacketRecord packet;
        bool headerRead = false;
        TervoError result = 0;
        const TervoError error = ReadPacket(packet, headerRead, result);
        bool complete = true;
        if (error != 0) {
            result = error;
            // The stream has lost its packet boundaries; what is buffered cannot be read as
            // packets any more.
            m_socket->readAll();
        } else if (headerRead) {
            m_reply.cmd = packet.cmd;
            m_reply.type = packet.type;
            m_reply.ioMode = packet.ioMode;
            m_reply.seq = packet.seq;
            // Appended, not assigned: pieces that arrive before the waiter takes them add up,
            // while the other fields and the result are those of the latest packet.
            m_reply.data += packet.data;
            complete = IsLastReplyPiece(static_cast<std::size_t>(packet.data.size()));
            // A mismatch drops the data and counts as complete, so the waiting caller gets
            // ERR_PROTOCOL at once. Answers to send-only requests are not checked here; TakeReply
            // compares their sequence number.
            if (expectReply && (packet.cmd != m_written.cmd || packet.type != m_written.type ||
                                packet.seq != m_written.seq)) {
                result = ERR_PROTOCOL;
                m_reply.data.clear();
                complete = true;
            }
        }
        ++g_receivedCount;
        WakeReplyWaiter(result);
        // Must follow WakeReplyWaiter, which sets the flag to true. The mutex is still held, so
        // the woken caller sees only this final value.
        m_replyComplete = complete;
    }
    emit FireReplyReady();
}

// Keeps the request locked during the whole write, so no caller can change it halfway.
void CTervoIoChannel::OnCommandAvailable()
{
    QMutexLocker requestLock(&m_requestMutex);
    const TervoError result = WriteRequest();
    m_writeResult = result;
    // Counted before a failure is passed on below: WaitForReply drops whatever comes while the
    // count is unchanged, and would drop the write error too.
    ++m_writes;
    m_requestWritten.wakeAll();
    if (result != 0) {
        QMutexLocker replyLock(&m_replyMutex);
        WakeReplyWaiter(result);
    }
}

// From here on answers stay unread, and TakeReply finds nothing new, until the next WriteRequest
// calls ReadHeldReplies.
void CTervoIoChannel::HoldReplies()
{
    // A read buffer of one byte that is never taken: once it is full the socket stops reading.
    m_repliesHeld = true;
    m_socket->setReadBufferSize(1);
}

void CTervoIoChannel::ReadHeldReplies()
{
    // Cleared first, because OnReplyAvailable returns at once while it is set.
    m_repliesHeld = false;
    m_socket->setReadBufferSize(0);
    // Reads what the system holds (and reports it through readyRead), then what the buffer had.
    m_socket->waitForReadyRead(0);
    OnReplyAvailable();
}

TervoError CTervoIoChannel::WriteRequest()
{
    // Held answers belong to earlier requests, so they are read while m_written still describes
    // the last of those.
    if (m_repliesHeld && m_socket != nullptr) ReadHeldReplies();
    // One write for all packets of a batch, so that they leave together.
    int count = 0;
    int size = 0;
    // Run twice, first to count and size the packets and then to build them. Without a batch,
    // m_request.data is the only piece, even when it is empty.
    const auto forEachPiece = [this](const auto& take) {
        if (m_batch.isEmpty()) {
            take(m_request.data);
            return;
        }
        for (const QByteArray& piece : m_batch)
            take(piece);
    };
    forEachPiece([&](const QByteArray& piece) {
        ++count;
        size += int(kPreambleSize + kDataHeaderSize) + piece.size();
    });
    QByteArray packets;
    packets.reserve(size);
    std::uint8_t preamble[kPreambleSize];
    WritePreamble(MakePreamble(PKT_DATA, 0), preamble);
    forEachPiece([&](const QByteArray& piece) {
        DataHeader header{};
        header.Cmd = m_request.cmd;
        header.Type = m_request.type;
        header.IoMode = m_request.ioMode;
        // Each piece gets its own number and m_request.seq ends up with the last one. Starting at
        // 7, three pieces get 7, 8 and 9, and TakeReply answers MORE_DATA until the reply to 9 is
        // in.
        header.Id = m_sequenceId++;
        header.Wait = static_cast<std::uint16_t>(m_request.wait);
        // Cannot lose bits: FillRequest and SendBatch refuse pieces above 65535 bytes.
        header.DataSize = static_cast<std::uint16_t>(piece.size());
        std::uint8_t headerBytes[kDataHeaderSize];
        WriteDataHeader(header, headerBytes);
        m_request.seq = header.Id;
        packets.append(reinterpret_cast<const char*>(preamble), kPreambleSize);
        packets.append(reinterpret_cast<const char*>(headerBytes), kDataHeaderSize);
        packets.append(piece);
    });
    m_written = m_request;  // what the reply reader checks replies against, in this thread
    g_sentCount += count;

    // Comes after the numbering, so sequence numbers and the sent count advance even for a request
    // that never leaves.
    if (m_socket == nullptr || !m_socketConnected ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return ERR_SERVER_CLOSED;
    if (m_socket->write(packets) != packets.size()) return ERR_PROTOCOL;
    // Hand the request to the system at once rather than at the next turn of the event loop.
    m_socket->flush();
    if (!WaitForBytesWritten()) return ERR_SERVER_CLOSED;
    // Only for send-only requests: a Transact in these modes has a caller waiting, and its reply
    // must be read.
    if (!m_expectReply && (m_request.ioMode == IO_UPDATE || m_request.ioMode == IO_FIRMWARE))
        HoldReplies();
    return RESULT_OK;
}

// The caller holds m_requestMutex. Data that is too long leaves the previous request as it was.
// Clearing m_batch keeps a single request from sending the pieces of an earlier batch, and wait is
// clamped, so -5 becomes 0 and 70000 becomes 65535.
bool CTervoIoChannel::FillRequest(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                                  int wait, bool expectReply)
{
    if (data.size() > kMaxRequestData) return false;
    m_request.Reset();
    m_batch.clear();
    m_request.cmd = cmd;
    m_request.type = type;
    m_request.ioMode = ioMode;
    m_request.data = data;
    m_request.wait = std::clamp(wait, 0, int(kMaxRequestData));
    m_expectReply = expectReply;
    return true;
}

TervoError CTervoIoChannel::Transact(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                                     quint8& replyMode, QByteArray& reply, int wait, int timeoutMs,
                                     const QByteArray& progressPattern, bool* refusedHere)
{
    // Lets the caller tell a refusal made here from an ERR_IO_LOCKED that the service answered.
    if (refusedHere != nullptr) *refusedHere = false;
    if (!IsRunning()) return ERR_SERVER_CLOSED;
    // Held until the reply is complete, so requests from other threads queue up here.
    QMutexLocker transaction(&m_transactionMutex);
    if (HeldByAnotherThread()) {
        if (refusedHere != nullptr) *refusedHere = true;
        return ERR_IO_LOCKED;
    }
    quint64 writesBefore = 0;
    {
        // Released before the reply mutex is taken: the channel thread locks the request first and
        // the reply second, and it could not write while this lock was held.
        QMutexLocker requestLock(&m_requestMutex);
        if (!FillRequest(cmd, type, ioMode, data, wait, true)) return ERR_INVALID_ARGUMENT;
        writesBefore = m_writes;
    }
    QMutexLocker replyLock(&m_replyMutex);
    // Noted under the lock and before the signal, so even an immediate answer counts as new. The
    // channel thread itself must not call this, as it would wait for its own work.
    const quint64 wakes = m_replyWakes;
    emit FireCommandReady();
    const TervoError result =
        WaitForReply(wakes, writesBefore, ioMode, timeoutMs, progressPattern, replyMode, reply);
    replyLock.unlock();
    QThread::yieldCurrentThread();
    return result;
}

// The caller holds m_replyMutex, which each wait releases. A limit of 2500 ms is waited in slices
// of 1000, 1000 and 500, with a look at the thread after each slice that brought no wake.
CTervoIoChannel::Wake CTervoIoChannel::WaitForWake(quint64 seen, const QDeadlineTimer& deadline)
{
    while (m_replyWakes == seen) {
        if (deadline.hasExpired()) return Wake::TimedOut;
        const qint64 slice = deadline.isForever()
                                 ? kLivenessCheckMs
                                 : std::min<qint64>(deadline.remainingTime(), kLivenessCheckMs);
        m_replyArrived.wait(&m_replyMutex, static_cast<unsigned long>(slice));
        if (m_replyWakes == seen && !IsRunning()) return Wake::ChannelEnded;
    }
    return Wake::Woken;
}

TervoError CTervoIoChannel::WaitForReply(quint64 wakes, quint64 writesBefore, quint8 ioMode,
                                         int timeoutMs, const QByteArray& progressPattern,
                                         quint8& replyMode, QByteArray& reply)
{
    const bool delayMode = IsDelayMode(ioMode);
    const int limit = delayMode ? kNoTimeout : EffectiveTimeout(timeoutMs);
    // One deadline covers the whole reply, however many pieces it has; the delay modes ignore
    // timeoutMs.
    const QDeadlineTimer deadline(limit == kNoTimeout ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                      : QDeadlineTimer(limit));
    reply.clear();
    int lastReported = 0;
    TervoError result = 0;
    for (;;) {
        const Wake wake = WaitForWake(wakes, deadline);
        if (wake != Wake::Woken) {
            result = wake == Wake::TimedOut ? kErrorNoReplyInTime : TervoError(ERR_SERVER_CLOSED);
            // The part that did arrive is still handed over along with the error.
            reply += m_reply.data;
            m_reply.Reset();
            break;
        }
        wakes = m_replyWakes;
        if (m_writes == writesBefore) {
            // Our request is not written yet: what arrived belongs to an earlier one that
            // timed out. It is not this caller's reply.
            m_reply.Reset();
            continue;
        }
        replyMode = m_reply.ioMode;
        // A negative result ends the wait even when the piece was not the last. Taking the data
        // and resetting m_reply lets the next piece start from empty.
        result = m_replyResult;
        reply += m_reply.data;
        m_reply.Reset();
        if (delayMode) ReportProgress(reply, progressPattern, lastReported);
        // A partial reply of a delay mode, or a piece of a reply the service had to split:
        // the rest is on its way.
        if (result == MORE_DATA || (result >= 0 && !m_replyComplete)) continue;
        break;
    }
    // Emitted with m_replyMutex still held, also after a failure: a direct receiver must not call
    // a method that locks it, such as ReplyCount.
    if (!delayMode) emit FireDataBlockReceived(reply.size());
    return result;
}

// Reports only when the threshold is exceeded, then counts on from the figure reported: 1024 bytes
// are silent, 1025 are reported, and the next report needs at least 2050. With a pattern the first
// two reports come at 101 and 202 at the earliest. Counting over the whole reply also finds a
// pattern split between two pieces.
void CTervoIoChannel::ReportProgress(const QByteArray& reply, const QByteArray& pattern,
                                     int& lastReported)
{
    if (pattern.isEmpty()) {
        if (reply.size() > lastReported + kProgressBytes) {
            lastReported = reply.size();
            emit FireDataBlockReceived(lastReported);
        }
        return;
    }
    const int count = CountPattern(reply, pattern);
    if (count > lastReported + kProgressPatternCount) {
        lastReported = count;
        emit FireDataBlockReceived(count);
    }
}

bool CTervoIoChannel::HeldByAnotherThread() const
{
    // Copied once so that both tests look at the same holder; null means that no thread has
    // reserved the channel.
    QThread* holder = m_dedicatedThread;
    return holder != nullptr && holder != QThread::currentThread();
}

TervoError CTervoIoChannel::Send(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                                 int wait)
{
    return SendBatch(cmd, type, ioMode, QList<QByteArray>{data}, wait);
}

// Returns once the packets are written, without waiting for an answer.
TervoError CTervoIoChannel::SendBatch(quint8 cmd, quint8 type, quint8 ioMode,
                                      const QList<QByteArray>& data, int wait)
{
    if (data.isEmpty()) return ERR_INVALID_ARGUMENT;
    if (!IsRunning()) return ERR_SERVER_CLOSED;
    QMutexLocker transaction(&m_transactionMutex);
    if (HeldByAnotherThread()) return ERR_IO_LOCKED;
    QMutexLocker requestLock(&m_requestMutex);
    // All pieces are checked before anything is changed, so one that is too long refuses the whole
    // batch and nothing is sent.
    for (const QByteArray& piece : data)
        if (piece.size() > kMaxRequestData) return ERR_INVALID_ARGUMENT;
    FillRequest(cmd, type, ioMode, QByteArray(), wait, false);
    // Set after FillRequest, which clears the batch.
    m_batch = data;
    const quint64 writes = m_writes;
    emit FireCommandReady();
    // The wait releases m_requestMutex, and only then can OnCommandAvailable take it and write.
    while (m_writes == writes) {
        m_requestWritten.wait(&m_requestMutex, kLivenessCheckMs);
        if (m_writes == writes && !IsRunning()) return ERR_SERVER_CLOSED;
    }
    return m_writeResult;
}

TervoError CTervoIoChannel::TakeReply(quint8& cmd, quint8& type, quint8& ioMode, QByteArray& data,
                                      TervoError& replyResult)
{
    const auto copyReply = [&] {
        cmd = m_reply.cmd;
        type = m_reply.type;
        ioMode = m_reply.ioMode;
        data = m_reply.data;
        replyResult = m_replyResult;
    };
    // After the channel has ended the last reply is copied but not reset, so it can be read again.
    if (!IsRunning()) {
        QMutexLocker replyLock(&m_replyMutex);
        copyReply();
        return ERR_SERVER_CLOSED;
    }
    QMutexLocker transaction(&m_transactionMutex);
    int requestSeq = -1;
    {
        QMutexLocker requestLock(&m_requestMutex);
        requestSeq = m_request.seq;
    }
    QMutexLocker replyLock(&m_replyMutex);
    copyReply();
    // When several answers have come since the last call, data holds them joined together, while
    // the number and the result are those of the latest.
    const int replySeq = m_reply.seq;
    m_reply.Reset();
    if (cmd != CMD_DATA) return ERR_NO_RESPONSE;
    return replySeq == requestSeq ? TervoError(RESULT_OK) : TervoError(MORE_DATA);
}

// Read the count first, then try TakeReply, and pass the count to WaitForReplyAfter: an answer
// that comes between the two calls then ends the wait at once.
quint64 CTervoIoChannel::ReplyCount()
{
    QMutexLocker replyLock(&m_replyMutex);
    return m_replyWakes;
}

// Does not say whether a reply came or the time ran out, and failures also move the counter, so
// the caller has to look with TakeReply.
void CTervoIoChannel::WaitForReplyAfter(quint64 seen, int ms)
{
    QMutexLocker replyLock(&m_replyMutex);
    const QDeadlineTimer deadline(ms);
    while (m_replyWakes == seen && !deadline.hasExpired())
        m_replyArrived.wait(&m_replyMutex, deadline);
}

TervoError CTervoIoChannel::QueryClientInfo(ConnectionInfo& info, QString& text)
{
    text.clear();
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError result = Transact(CMD_INFO, TYPE_ID, IO_NORMAL, QByteArray(), replyMode, reply,
                                       kServerWaitMs, kDefaultTimeoutMs);
    // Only negative results are failures, and then the reply is the service's text; other values
    // are returned with the decoded record.
    if (result < 0) {
        text = ReplyText(reply).trimmed();
        return result;
    }
    return info.Decode(reply) ? result : TervoError(ERR_LENGTH);
}

TervoError CTervoIoChannel::QueryDeviceInfo(const QString& connection, DeviceInfo& info,
                                            QString& text)
{
    text.clear();
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError result = Transact(CMD_INFO, TYPE_DEVICE, IO_NORMAL, connection.toLatin1(),
                                       replyMode, reply, kServerWaitMs, kDefaultTimeoutMs);
    if (result < 0) {
        text = ReplyText(reply).trimmed();
        return result;
    }
    // Decoded into a local first, so the caller's info stays untouched when the reply cannot be
    // decoded.
    DeviceInfo decoded;
    if (!decoded.Decode(reply)) return ERR_LENGTH;
    ConnectionAddress address;
    address.Parse(decoded.connection);
    decoded.address = address.address;
    info = decoded;
    return result;
}
