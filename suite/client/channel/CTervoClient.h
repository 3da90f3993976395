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
#include <QTimer>

#include <atomic>

#include "common/TervoTypes.h"
#include "client/channel/CTervoIoChannel.h"
#include "client/channel/DataRecordSubscription.h"
#include "client/events/CTervoEventThread.h"
#include "client/records/ConnectionInfo.h"
#include "client/records/DeviceInfo.h"

class CTervoClient : public QObject {
    Q_OBJECT
public:
    // SendCommand modes.
    enum CommandMode { MODE_NORMAL = 0, MODE_DELAY = 1, MODE_DELAY_CHECK = 2 };
    static constexpr int kServerWaitMs = 500;
    static constexpr int kResetWaitMs = 3000;
    static constexpr int kBusyAttempts = 6;
    static constexpr int kBusyRetryDelayMs = 1000;
    // The controller answered '?': it refused the command.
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

    TervoError SendCommand(const QByteArray& command, QByteArray& reply, int mode = MODE_NORMAL,
                           int serverWait = kServerWaitMs);
    TervoError SendRaw(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                       quint8& replyMode, QByteArray& reply, int wait, int timeoutMs);
    TervoError UploadProgram(QByteArray& program, int serverWait = kServerWaitMs);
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

signals:
    void ChannelConnected();
    void ChannelShutdown();
    void FireDataReceived(int size);
    void FireRequestDisconnect();
    void FireRequestReconnect();
    void FireRequestEnableCmd(bool enable);
    void FireStartResetTimer();
    void EventGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    void EventMessage(TervoId sender, QString text);
    void EventInterrupt(TervoId sender, long status);
    void EventDataRecord(TervoId sender, QByteArray data);

public slots:
    void OnRequestDisconnect();
    void OnRequestReconnect();
    void OnRequestEnableCmd();
    void OnRequestDisableCmd();
    void OnProcBufferedReplyEvent();
    void OnGenericEvent(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    void OnStartResetTimer();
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
    QTimer m_resetWaitTimer;
};

// Registers the types that the client's queued signals carry; safe to call more than once.
void RegisterTervoClientMetaTypes();
