#pragma once
// The suite's client of the service: one per connection page. It owns the command channel
// (requests block the calling thread until their reply) and the event thread, relays their
// signals, keeps the data-record subscription of the page's tools and refuses requests while
// the controller resets.
//
// Threads: the client lives in the thread that creates it (the GUI thread). Requests may come
// from that thread or the transfer worker. ChannelConnected/ChannelShutdown are emitted in the
// channel thread; EventInterrupt, EventDataRecord and EventGeneric in the event thread;
// EventMessage and the synthesised end-of-connection event in the client's own thread.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

#include "common/TervoTypes.h"
#include "client/channel/CTervoIoChannel.h"
#include "client/channel/DataRecordSubscription.h"
#include "client/events/CTervoEventThread.h"
#include "client/records/ConnectionInfo.h"
#include "client/records/DeviceInfo.h"

class CTervoClient : public QObject
{
    Q_OBJECT
public:
    // SendCommand modes.
    enum CommandMode {
        MODE_NORMAL = 0,
        MODE_DELAY = 1,
        MODE_DELAY_CHECK = 2
    };
    static constexpr int kServerWaitMs = 500;
    // A reset notice that no done notice follows within this time ends the connection.
    static constexpr int kResetWaitMs = 3000;
    // SendCommand tries a device that the service reports busy this many times, this far apart.
    static constexpr int kBusyAttempts = 6;
    static constexpr int kBusyRetryDelayMs = 1000;
    // The controller answered '?': it refused the command (ERR_NOT_SUPPORTED).
    static constexpr TervoError kErrorControllerRefused = -10;

    // eventPort8002: register for events at the service's port 8002 (8008 when false).
    explicit CTervoClient(bool eventPort8002 = true);
    ~CTervoClient() override;

    TervoError Connect(const QString& host, int port, QString& reply);
    TervoError Disconnect();
    // True while the channel thread runs and its socket is connected.
    bool IsConnected() const;
    ConnectionInfo GetConnectionInfo() const;
    static void GetPacketCounters(int& sent, int& received);
    // Per-sender limit of buffered message text (bufferKb x 1024 characters) and the characters
    // released per sender at each 100 ms flush.
    void SetMessageLimits(int bufferKb, int charsPerFlush);

    // Sends one controller command and waits for its reply (the raw bytes, prompt included).
    // ERR_DEVICE_RESETTING while the controller resets, nothing sent. ERR_IO_LOCKED at once
    // while a transfer of another thread holds the channel; when the service answers
    // ERR_IO_LOCKED (another client holds the device), the command is tried again, up to
    // kBusyAttempts times kBusyRetryDelayMs apart.
    TervoError SendCommand(const QByteArray& command, QByteArray& reply, int mode = MODE_NORMAL,
                           int serverWait = kServerWaitMs);
    TervoError SendRaw(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                       quint8& replyMode, QByteArray& reply, int wait, int timeoutMs);
    // The controller's program with LF line ends. kErrorControllerRefused, with the
    // controller's error text in program, when the controller answered '?' alone.
    TervoError UploadProgram(QByteArray& program, int serverWait = kServerWaitMs);
    // The values of array name from first to last (to its end when last < first).
    // ERR_INVALID_ARGUMENT for a name that is not an identifier (nothing sent);
    // kErrorControllerRefused when the controller answered '?' alone.
    TervoError ReadArray(const QString& name, QStringList& values, int first, int last,
                         int serverWait = kServerWaitMs);
    TervoError QueryErrorText(QString& text);
    TervoError OpenDevice(const QString& connection, QString& reply);
    TervoError GetDeviceInfo(DeviceInfo& info, QString& reply, const QString& connection);
    TervoError GetDeviceInfo(const QString& connection, DeviceInfo& info, QString& reply);
    TervoError SearchDevices();
    TervoError GetNetInterfaces(QString& text);
    TervoError SetBootp(bool on);
    TervoError AssignIp(const QString& device, const QString& address, QString& reply);

    int RequestDataRecord(const QString& command, int rate, int subscriptionId);
    TervoError ApplyDataRecord(QByteArray& reply, int mode = MODE_NORMAL,
                               int serverWait = kServerWaitMs);

    bool IsResetting() const { return m_resetting; }
    // The command channel, for the transfer worker's Send/TakeReply streams.
    CTervoIoChannel& Channel() { return m_channel; }
    // Tests only: the port at which the service's event socket is reached.
    void SetEventPortForTesting(quint16 port);
    // Tests only, for every client of the process: the pause between SendCommand's busy
    // attempts and the wait for the end of a reset, in place of kBusyRetryDelayMs and
    // kResetWaitMs; 0 restores them.
    static void SetBusyRetryDelayForTesting(int ms);
    static void SetResetWaitForTesting(int ms);

signals:
    // Every signal below may come from a thread other than the receiver's: connect with an
    // automatic (or queued) connection unless the receiver is built for the emitting thread.
    // A receiver that runs in the channel or event thread (a direct connection) must return
    // quickly and must not call this client's requests: that thread serves them.

    // The channel's socket has reached the service (inside Connect, before the handshake's
    // answer). Channel thread. Nothing to do; Connect's result says whether the page is usable.
    void ChannelConnected();
    // The channel's socket to the service has closed: the service stopped or went away, or
    // Disconnect closed it. Channel thread. Requests now fail with ERR_SERVER_CLOSED; the page
    // shows itself disconnected and calls Disconnect (from its own thread) before it connects
    // again.
    void ChannelShutdown();
    // Progress of the request in progress: its reply size once it has come (single-reply
    // modes), or, in the delay modes, the bytes so far every 1024 bytes (array reads: the
    // elements so far every 100). In the thread that made the request: a receiver in the
    // client's thread gets it directly while that thread still waits in the request, so it
    // must only note the figure and must not call the client.
    void FireDataReceived(int size);
    // Someone asked the page, through OnRequestDisconnect or OnRequestReconnect, to end or
    // renew this connection. In the thread of that call (the GUI thread). The page acts at once
    // (a direct connection): the caller must not count on the connection afterwards.
    void FireRequestDisconnect();
    void FireRequestReconnect();
    // Someone asked, through OnRequestEnableCmd or OnRequestDisableCmd, that the command
    // controls of the page and its tools be enabled (true) or disabled. In the thread of that
    // call (the GUI thread). Receivers (the page, every tool) enable or disable theirs.
    void FireRequestEnableCmd(bool enable);
    // Internal: a reset notice asks the client's own thread to start a reset timer. Event
    // thread; connected (queued) to OnStartResetTimer only.
    void FireStartResetTimer();
    // Every event other than messages, interrupts and data records, after the client's own
    // handling (reset notices, device entries that do not decode and over-long payloads are
    // dropped). Event thread; the synthesised EVT_DEVICE_DISCONNECTED (sender 0) that ends a
    // reset without its done notice comes from the client's own thread. A direct receiver
    // (the transfer worker) only stores what it needs.
    void EventGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    // Message text of a sender, in arrival order, in pieces of at most the flush size every
    // 100 ms; an empty text is a message without text. The client's own thread (its flush
    // timer).
    void EventMessage(TervoId sender, QString text);
    // An interrupt status (never 0) of a sender. Event thread.
    void EventInterrupt(TervoId sender, long status);
    // One data record of a sender, as the controller sent it. Event thread. Decode it with
    // the controller's record map.
    void EventDataRecord(TervoId sender, QByteArray data);

public slots:
    void OnRequestDisconnect();
    void OnRequestReconnect();
    void OnRequestEnableCmd();
    void OnRequestDisableCmd();
    void OnProcBufferedReplyEvent();
    // The client's handling of one event before it is passed on (EventGeneric).
    void OnGenericEvent(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    // Starts one single-shot timer of kResetWaitMs per reset notice: each notice gets its own
    // full wait, and a later notice does not put off the end that an earlier one is due.
    void OnStartResetTimer();
    // A reset timer has run out: when the controller still resets, the connection has ended.
    void OnResetTimedOut();

private:
    void StoreConnectionInfo(const ConnectionInfo& info);
    void RefreshConnectionInfo();
    void ReapplyDataRecord();
    TervoError FetchRefusalText(QByteArray& text);

    const bool m_eventPort8002;
    CTervoIoChannel m_channel;
    CTervoEventThread m_eventThread;
    mutable QMutex m_infoLock;  // guards m_connectionInfo
    ConnectionInfo m_connectionInfo;
    DataRecordSubscription m_subscription;
    std::atomic<bool> m_resetting{false};
};

// Registers the types that the client's queued signals carry; safe to call more than once.
void RegisterTervoClientMetaTypes();
