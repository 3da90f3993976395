#pragma once
// Receives the service's event datagrams for one client: registers the client's id at the
// service's event port, reads datagrams in a loop of its own ("EventChannel") and emits one
// signal per event. Message text is buffered per sender and released in pieces by a 100 ms
// timer that runs in the thread that created this object, so a flood of controller messages
// cannot swamp the tools.
//
// The socket is bound to loopback and takes datagrams only from the service's address and event
// port: anyone else could otherwise inject events, a reset notice among them.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

class QUdpSocket;

class CTervoEventThread : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 kServiceEventPort = tervo::CLIENT_EVENT_PORT;
    static constexpr quint16 kAlternateEventPort = 8008;
    static constexpr int kDefaultPieceSize = 200;      // characters per sender per flush
    static constexpr int kDefaultBufferLimit = 10240;  // characters buffered per sender
    static constexpr int kFlushIntervalMs = 100;

    CTervoEventThread();
    ~CTervoEventThread() override;

    // Registers id at host's event port (8002, or 8008 when eventPort8002 is false) and starts
    // reading. False for an empty or non-numeric host, id 0, or when already registered.
    bool Start(const QString& host, TervoId id, bool eventPort8002);
    // Ends the loop (within one poll interval) and waits for it.
    void Stop();
    // Per-sender limit of buffered message text and characters released per sender per flush.
    void SetMessageLimits(int bufferChars, int piecePerFlush);
    // Tests only: the service's event port to use instead of 8002/8008 (0 restores them).
    void SetServicePortForTesting(quint16 port);

signals:
    // The client relays these (CTervoClient says what a receiver must do).
    // The loop has ended: ERR_SERVER_FAILURE when the registration could not be sent, else the
    // stop code. Event thread.
    void ChannelShutdown(TervoError stopCode);
    // Every event but messages, interrupts, data records and EVT_EVENT_PORT_CHANGED. Event thread.
    void EventGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    // A piece of a sender's buffered message text (may be empty). The creating thread's flush.
    void EventMessage(TervoId sender, QString text);
    // A non-zero interrupt status. Event thread.
    void EventInterrupt(TervoId sender, long status);
    // One data record. Event thread.
    void EventDataRecord(TervoId sender, QByteArray data);

public slots:
    void OnReadEventData();

protected:
    void run() override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct MessageBuffer {
        TervoId Sender;
        QString Text;
    };

    quint16 ServicePort() const;
    bool Register();
    void Dispatch(TervoEvent event, TervoId sender, TervoError error, const QByteArray& data);
    void BufferMessage(TervoId sender, const QByteArray& data);

    std::atomic<bool> m_run{false};
    std::atomic<TervoError> m_stopCode{0};
    std::atomic<bool> m_eventPort8002{true};
    std::atomic<quint16> m_servicePortForTesting{0};

    QMutex m_socketLock;  // guards m_socket, m_host and m_id
    std::unique_ptr<QUdpSocket> m_socket;
    QString m_host;
    TervoId m_id = 0;

    QMutex m_startLock;  // guards m_started
    QWaitCondition m_startCondition;
    bool m_started = false;

    QMutex m_messageLock;             // guards m_messages
    QList<MessageBuffer> m_messages;  // at most one per sender, in order of first arrival
    std::atomic<int> m_pieceSize{kDefaultPieceSize};
    std::atomic<int> m_bufferLimit{kDefaultBufferLimit};
    int m_flushTimer = 0;
};
