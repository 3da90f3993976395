#pragma once
// The command channel to the service: a TCP socket that lives in a thread of its own
// ("IoChannel"). Callers in any other thread post one request (or one batch of send-only
// requests) at a time and block until the channel thread has written it and, for a
// transaction, read the reply.
//
// Locks, always taken in this order: m_transactionMutex (a whole transaction), m_requestMutex
// (m_request, m_batch, m_writeResult, the request-written condition), m_replyMutex (m_reply,
// m_replyResult, m_replyComplete, m_replyWakes, the reply-arrived condition). The socket is
// touched only in the channel thread.

#include <QByteArray>
#include <QList>
#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#include "common/TervoTypes.h"
#include "client/channel/PacketRecord.h"

class QTcpSocket;
struct ConnectionInfo;
struct DeviceInfo;

class CTervoIoChannel : public QObject
{
    Q_OBJECT
public:
    // Time-out value of Transact: 0 means kDefaultTimeoutMs, kNoTimeout waits without limit.
    static constexpr int kNoTimeout = -1;
    static constexpr int kDefaultTimeoutMs = 5000;

    CTervoIoChannel();
    ~CTervoIoChannel() override;

    // Starts the channel thread, which connects to host:port and switches the session to binary
    // mode. reply receives the service's answer text ("Switched to Binary Mode").
    // ERR_INVALID_ARGUMENT for a host that is no numeric address or a port outside 1..65535,
    // ERR_SERVER_BUSY while the channel already runs.
    TervoError Open(const QString& host, int port, QString& reply);
    // Ends the channel thread and waits for it; a waiting transaction returns ERR_SERVER_CLOSED.
    void Close();
    bool IsRunning() const;
    // True while the channel thread runs and its socket is connected.
    bool IsConnected() const;

    // Posts one request and waits for its reply: up to timeoutMs in the single-reply modes, and
    // in the delay modes ('D', 'H') until the last partial reply. ERR_IO_LOCKED without
    // sending while a transfer of another thread holds the channel; refusedHere (when given)
    // tells that refusal from the service's ERR_IO_LOCKED answer.
    TervoError Transact(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                        quint8& replyMode, QByteArray& reply, int wait, int timeoutMs,
                        const QByteArray& progressPattern = QByteArray(),
                        bool* refusedHere = nullptr);
    // Posts one request and returns once it has been written; the reply is left for TakeReply.
    // The replies to transfer data (update or firmware mode) reach it once the next request
    // has been written.
    TervoError Send(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data, int wait);
    // Posts one request per piece of data, all with the same header fields, in this order, and
    // returns once they have been written (in one write); TakeReply then looks for the last
    // one's reply. A stream of transfer data wakes the channel thread once per batch.
    TervoError SendBatch(quint8 cmd, quint8 type, quint8 ioMode, const QList<QByteArray>& data,
                         int wait);
    // Collects what arrived for the request posted by Send: 0 for its DATA reply, MORE_DATA for
    // a DATA reply to another request, ERR_NO_RESPONSE when no DATA reply is there.
    TervoError TakeReply(quint8& cmd, quint8& type, quint8& ioMode, QByteArray& data,
                         TervoError& replyResult);
    // For a caller of TakeReply that waits for what comes: counts the reply packets (and ends of
    // the channel) so far. Take the count before TakeReply, then wait with it.
    quint64 ReplyCount();
    // Waits up to ms until the count has passed `seen`; returns at once when it already has.
    void WaitForReplyAfter(quint64 seen, int ms);

    // While a transfer holds the service's update or firmware mode, only its thread may post
    // requests; others get ERR_IO_LOCKED here. The service would take another request of this session
    // as the holder leaving the mode, and the controller would store it as transfer data.
    // nullptr lets every thread in again.
    void SetDedicatedThread(QThread* thread) { m_dedicatedThread = thread; }

    TervoError QueryClientInfo(ConnectionInfo& info, QString& text);
    TervoError QueryDeviceInfo(const QString& connection, DeviceInfo& info, QString& text);

    // Request packets written and reply packets read by every channel of the process since the
    // last Open; informative only.
    static void GetPacketCounters(int& sent, int& received);
    // Tests only: the sequence id of the next channel start (-1 restores the random one).
    static void SetFirstSequenceIdForTesting(int seq);

signals:
    void FireChannelConnected();
    void FireChannelShutdown();
    void FireCommandReady();
    void FireReplyReady();
    void FireDataBlockReceived(int size);

private slots:
    void OnInitalize();
    void OnShutdown();
    void OnCommandAvailable();
    void OnReplyAvailable();
    void OnSocketDisconnected();

private:
    // Channel thread only.
    TervoError WriteRequest();
    // While a transfer streams its data (send-only requests in update or firmware mode), the
    // replies to them carry nothing anybody waits for: the socket leaves them with the system
    // instead of waking this thread for each one, and they are read before the next request.
    void HoldReplies();
    void ReadHeldReplies();
    TervoError ReadPacket(PacketRecord& packet, bool& headerRead, TervoError& result);
    TervoError ReadPart(char* out, qint64 count);
    bool WaitForBytes(qint64 count);
    bool WaitForBytesWritten();
    void FinishOpen(TervoError result);
    // Caller holds m_replyMutex.
    void WakeReplyWaiter(TervoError result);
    enum class Wake {
        Woken,
        TimedOut,
        ChannelEnded
    };
    Wake WaitForWake(quint64 seen, const QDeadlineTimer& deadline);
    TervoError WaitForReply(quint64 wakes, quint64 writesBefore, quint8 ioMode, int timeoutMs,
                            const QByteArray& progressPattern, quint8& replyMode,
                            QByteArray& reply);
    void ReportProgress(const QByteArray& reply, const QByteArray& pattern, int& lastReported);
    // Caller holds m_requestMutex. False when the data do not fit into one request.
    // True when a transfer of another thread holds the channel.
    bool HeldByAnotherThread() const;
    bool FillRequest(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data, int wait,
                     bool expectReply);

    QThread m_thread;
    // Created and deleted in the channel thread, which alone uses it.
    QTcpSocket* m_socket = nullptr;
    // The request as last written; the reply reader checks replies against it (channel thread).
    PacketRecord m_written;
    bool m_repliesHeld = false;
    quint8 m_sequenceId = 0;
    std::atomic<bool> m_expectReply{true};
    std::atomic<QThread*> m_dedicatedThread{nullptr};
    std::atomic<bool> m_socketConnected{false};
    QMutex m_transactionMutex;
    QString m_host;
    int m_port = -1;

    QMutex m_requestMutex;
    QWaitCondition m_requestWritten;
    PacketRecord m_request;
    // With SendBatch: the data of every request to write, m_request giving the header fields.
    QList<QByteArray> m_batch;
    TervoError m_writeResult = 0;
    // Counts written requests: a waiter tells a spurious wake, or a late piece of an earlier
    // request that arrives before its own request is written, from its reply.
    std::atomic<quint64> m_writes{0};

    QMutex m_replyMutex;
    QWaitCondition m_replyArrived;
    PacketRecord m_reply;
    TervoError m_replyResult = 0;
    bool m_replyComplete = false;  // the last packet read ended its reply
    quint64 m_replyWakes = 0;      // counts wakes of m_replyArrived, for the same reason
};
