/*
 * Registers a client with the service over UDP and turns the datagrams that come back into
 * signals. Start launches run, which registers, lets Start go on and then polls until Stop clears
 * m_run; datagrams pass from OnReadEventData to Dispatch. Message text takes a detour through
 * m_messages, which timerEvent empties piece by piece in the creating thread. The socket state,
 * the start handshake and the message list each have a lock of their own.
 */
#include "client/events/CTervoEventThread.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTimerEvent>
#include <QUdpSocket>

#include <algorithm>

#include "common/EventCodes.h"
#include "common/EventPacket.h"
#include "common/ResultCodes.h"

using namespace tervo;

namespace {

constexpr int kPollIntervalMs = 100;
// Registration is a single datagram; the thread reports it at once.
constexpr int kStartTimeoutMs = 5000;

}  // namespace

CTervoEventThread::CTervoEventThread()
{
    setObjectName(QStringLiteral("EventChannel"));
    // The timer belongs to the creating thread, which needs a running event loop for it to fire.
    // It ticks whether or not the channel runs, so text left over after Stop still goes out.
    m_flushTimer = startTimer(kFlushIntervalMs, Qt::PreciseTimer);
}

CTervoEventThread::~CTervoEventThread()
{
    if (m_flushTimer != 0) killTimer(m_flushTimer);
    Stop();
}

void CTervoEventThread::SetMessageLimits(int bufferChars, int piecePerFlush)
{
    m_bufferLimit = std::max(0, bufferChars);
    // A piece size of 0 would take nothing from a buffer, and its text would never drain.
    m_pieceSize = std::max(1, piecePerFlush);
}

void CTervoEventThread::SetServicePortForTesting(quint16 port)
{
    m_servicePortForTesting = port;
}

quint16 CTervoEventThread::ServicePort() const
{
    const quint16 forTesting = m_servicePortForTesting;
    if (forTesting != 0) return forTesting;
    return m_eventPort8002 ? kServiceEventPort : kAlternateEventPort;
}

bool CTervoEventThread::Start(const QString& host, TervoId id, bool eventPort8002)
{
    m_eventPort8002 = eventPort8002;
    if (host.isEmpty() || id == 0 || QHostAddress(host).isNull()) return false;
    {
        QMutexLocker socketLock(&m_socketLock);
        if (m_id != 0 || m_socket) return false;
        m_host = host;
        m_id = id;
    }
    m_run = true;
    if (!isRunning()) {
        QMutexLocker startLock(&m_startLock);
        m_started = false;
        // Started with m_startLock held: run needs that lock to set m_started, so its wake cannot
        // come before the wait below. The loop covers spurious wakes and ends at the deadline.
        start(QThread::HighPriority);
        const QDeadlineTimer deadline(kStartTimeoutMs);
        while (!m_started && m_startCondition.wait(&m_startLock, deadline)) {
        }
    }
    // A registration that could not be sent also ends here; ChannelShutdown reports it.
    return true;
}

void CTervoEventThread::Stop()
{
    m_run = false;
    m_stopCode = 0;
    wait();
}

bool CTervoEventThread::Register()
{
    QMutexLocker socketLock(&m_socketLock);
    m_socket = std::make_unique<QUdpSocket>();
    // The id goes out as decimal text: 42 is sent as two bytes, and writeDatagram must then report
    // 2.
    const QByteArray registration = QByteArray::number(m_id);
    const bool sent = m_socket->bind(QHostAddress(QHostAddress::LocalHost), 0) &&
                      m_socket->writeDatagram(registration, QHostAddress(m_host), ServicePort()) ==
                          registration.size();
    if (sent) m_socket->flush();
    return sent;
}

void CTervoEventThread::run()
{
    const bool registered = Register();
    if (!registered) emit ChannelShutdown(ERR_SERVER_FAILURE);
    {
        QMutexLocker startLock(&m_startLock);
        m_started = true;
        m_startCondition.wakeAll();
    }
    if (registered) {
        while (m_run) {
            if (m_socket->hasPendingDatagrams() || m_socket->waitForReadyRead(kPollIntervalMs))
                OnReadEventData();
        }
        emit ChannelShutdown(m_stopCode);
    }
    // Cleared after the signal, so a receiver called directly from it still finds m_id set and
    // gets false from Start.
    QMutexLocker socketLock(&m_socketLock);
    m_socket.reset();
    m_id = 0;
    m_host.clear();
}

void CTervoEventThread::OnReadEventData()
{
    QMutexLocker socketLock(&m_socketLock);
    if (!m_socket) return;
    const QHostAddress service(m_host);
    const quint16 servicePort = ServicePort();
    while (m_socket->hasPendingDatagrams()) {
        std::uint8_t buffer[kMaxEventDatagram] = {};
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 length = m_socket->readDatagram(reinterpret_cast<char*>(buffer), sizeof buffer,
                                                     &from, &fromPort);
        if (length < 0 || fromPort != servicePort || !from.isEqual(service)) continue;
        EventPacket packet;
        const std::uint8_t* data = nullptr;
        // DataSize must match the bytes after the header exactly: with 40 of them, a stated 39 or
        // 41 drops the datagram.
        if (!ReadEventDatagram(buffer, static_cast<std::size_t>(length), packet, data) ||
            packet.DataSize != length - static_cast<qint64>(kEventHeaderSize))
            continue;
        // Signals are emitted while m_socketLock is held, so a directly connected receiver must
        // not call Start, which takes the same non-recursive lock.
        Dispatch(packet.Event, packet.SenderId, packet.Error,
                 QByteArray(reinterpret_cast<const char*>(data), packet.DataSize));
    }
}

void CTervoEventThread::Dispatch(TervoEvent event, TervoId sender, TervoError error,
                                 const QByteArray& data)
{
    switch (event) {
    case EVT_EVENT_PORT_CHANGED:
        return;
    case EVT_INTERRUPT: {
        std::uint32_t status = 0;
        if (data.size() == int(kInterruptDataSize) &&
            ReadInterruptData(reinterpret_cast<const std::uint8_t*>(data.constData()),
                              kInterruptDataSize, status) &&
            status != 0)
            emit EventInterrupt(sender, static_cast<long>(status));
        return;
    }
    case EVT_DATA_RECORD:
        emit EventDataRecord(sender, data);
        return;
    case EVT_MESSAGE:
        BufferMessage(sender, data);
        return;
    default:
        emit EventGeneric(event, sender, error, data);
    }
}

void CTervoEventThread::BufferMessage(TervoId sender, const QByteArray& data)
{
    const int nul = data.indexOf('\0');
    // An empty text still counts: it opens a buffer for its sender, and the next flush passes
    // it on as an empty message.
    const QString text = QString::fromLatin1(nul >= 0 ? data.left(nul) : data);
    QMutexLocker messageLock(&m_messageLock);
    for (MessageBuffer& buffer : m_messages) {
        if (buffer.Sender == sender) {
            // The limit is checked before appending: at 10239 of 10240 characters a text of 500
            // still goes in whole, giving 10739. Later texts are dropped until flushes of 200
            // bring the buffer below the limit, here the third one (10139).
            if (buffer.Text.size() < m_bufferLimit) buffer.Text += text;
            return;
        }
    }
    m_messages.append(MessageBuffer{sender, text});
}

void CTervoEventThread::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_flushTimer) {
        QThread::timerEvent(event);
        return;
    }
    QList<MessageBuffer> pieces;
    {
        QMutexLocker messageLock(&m_messageLock);
        // Read once, so that left and remove use the same size if SetMessageLimits runs meanwhile.
        const int pieceSize = m_pieceSize;
        // Runs backwards so that removeAt does not shift buffers still to be visited. At 200 per
        // flush, 450 characters leave as 200, 200 and 50, and the buffer goes with the last piece.
        for (int index = m_messages.size() - 1; index >= 0; --index) {
            MessageBuffer& buffer = m_messages[index];
            pieces.append(MessageBuffer{buffer.Sender, buffer.Text.left(pieceSize)});
            buffer.Text.remove(0, pieceSize);
            if (buffer.Text.isEmpty()) m_messages.removeAt(index);
        }
    }
    // Emitted outside the lock: receivers may take their time.
    for (const MessageBuffer& piece : pieces)
        emit EventMessage(piece.Sender, piece.Text);
}
