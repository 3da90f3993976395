/*
 * Sends commands and requests to the controller service over m_channel and relays the events that
 * m_eventThread receives. Requests block their caller until the channel answers, while event
 * handlers run directly in the emitting thread and hand blocking or timer work to this object's
 * thread through the queue. The two sides share m_resetting, which makes most requests fail at
 * once during a reset, and m_subscription, which decides the data-record command to send. Connect
 * must come first, because the event thread needs the client id that the service reports.
 */
#include "client/channel/CTervoClient.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/errors/ErrorText.h"

using namespace tervo;

namespace {

// Event payloads longer than one event datagram of the service are not genuine.
constexpr int kMaxEventPayload = 450;
constexpr int kCharsPerKb = 1024;

// Zero or less keeps the built-in wait.
std::atomic<int> g_busyRetryDelayForTesting{0};
std::atomic<int> g_resetWaitForTesting{0};

int BusyRetryDelayMs()
{
    const int forTesting = g_busyRetryDelayForTesting;
    return forTesting > 0 ? forTesting : CTervoClient::kBusyRetryDelayMs;
}

int ResetWaitMs()
{
    const int forTesting = g_resetWaitForTesting;
    return forTesting > 0 ? forTesting : CTervoClient::kResetWaitMs;
}

}  // namespace

void CTervoClient::SetBusyRetryDelayForTesting(int ms)
{
    g_busyRetryDelayForTesting = ms;
}

void CTervoClient::SetResetWaitForTesting(int ms)
{
    g_resetWaitForTesting = ms;
}

// Queued signals copy their arguments by registered type, so this must run before the first one is
// emitted. The constructor calls it; registering again does no harm.
void RegisterTervoClientMetaTypes()
{
    qRegisterMetaType<TervoId>("TervoId");
    qRegisterMetaType<TervoEvent>("TervoEvent");
    qRegisterMetaType<TervoError>("TervoError");
    qRegisterMetaType<ConnectionInfo>("ConnectionInfo");
    qRegisterMetaType<DeviceInfo>("DeviceInfo");
}

CTervoClient::CTervoClient(bool eventPort8002) : m_eventPort8002(eventPort8002)
{
    RegisterTervoClientMetaTypes();
    // A direct connection runs the slot in the thread that emits. Handlers reached this way from
    // the event thread must therefore neither block nor start timers themselves.
    connect(&m_channel, &CTervoIoChannel::FireChannelConnected, this,
            &CTervoClient::ChannelConnected, Qt::DirectConnection);
    connect(&m_channel, &CTervoIoChannel::FireChannelShutdown, this, &CTervoClient::ChannelShutdown,
            Qt::DirectConnection);
    connect(&m_channel, &CTervoIoChannel::FireDataBlockReceived, this,
            &CTervoClient::FireDataReceived);
    connect(&m_eventThread, &CTervoEventThread::EventMessage, this, &CTervoClient::EventMessage,
            Qt::DirectConnection);
    connect(&m_eventThread, &CTervoEventThread::EventInterrupt, this, &CTervoClient::EventInterrupt,
            Qt::DirectConnection);
    connect(&m_eventThread, &CTervoEventThread::EventDataRecord, this,
            &CTervoClient::EventDataRecord, Qt::DirectConnection);
    connect(&m_eventThread, &CTervoEventThread::EventGeneric, this, &CTervoClient::OnGenericEvent,
            Qt::DirectConnection);
    // The reset timers belong to this thread; the event thread asks for them through the queue.
    connect(this, &CTervoClient::FireStartResetTimer, this, &CTervoClient::OnStartResetTimer,
            Qt::QueuedConnection);
}

CTervoClient::~CTervoClient()
{
    // Disconnecting comes first, so that stopping the thread and closing the channel cannot call
    // slots of an object already being destroyed.
    disconnect(&m_channel, nullptr, this, nullptr);
    disconnect(&m_eventThread, nullptr, this, nullptr);
    m_eventThread.Stop();
    m_channel.Close();
}

void CTervoClient::SetEventPortForTesting(quint16 port)
{
    m_eventThread.SetServicePortForTesting(port);
}

TervoError CTervoClient::Connect(const QString& host, int port, QString& reply)
{
    const TervoError result = m_channel.Open(host, port, reply);
    ConnectionInfo info;
    QString text;
    // The info is asked for whatever Open returned, and a failed query leaves the stored info as
    // it was. The caller gets the result of Open, not of the query.
    if (m_channel.QueryClientInfo(info, text) == RESULT_OK) StoreConnectionInfo(info);
    const TervoId id = GetConnectionInfo().id;
    // Id 0 means that the service gave this client no identity, so there is nothing to start the
    // event thread with.
    if (result == RESULT_OK && id != 0) m_eventThread.Start(host, id, m_eventPort8002);
    return result;
}

TervoError CTervoClient::Disconnect()
{
    // The info is blanked before the slower shutdown steps, so other threads stop seeing the old
    // id at once.
    StoreConnectionInfo(ConnectionInfo());
    m_eventThread.Stop();
    m_subscription.ClearAppliedRate();
    m_channel.Close();
    return RESULT_OK;
}

bool CTervoClient::IsConnected() const
{
    return m_channel.IsConnected();
}

ConnectionInfo CTervoClient::GetConnectionInfo() const
{
    // Returns a copy made under the lock, so a caller in another thread never sees a half-written
    // struct.
    QMutexLocker lock(&m_infoLock);
    return m_connectionInfo;
}

void CTervoClient::StoreConnectionInfo(const ConnectionInfo& info)
{
    QMutexLocker lock(&m_infoLock);
    m_connectionInfo = info;
}

void CTervoClient::RefreshConnectionInfo()
{
    ConnectionInfo info;
    QString text;
    if (m_channel.QueryClientInfo(info, text) == RESULT_OK) StoreConnectionInfo(info);
}

void CTervoClient::GetPacketCounters(int& sent, int& received)
{
    CTervoIoChannel::GetPacketCounters(sent, received);
}

void CTervoClient::SetMessageLimits(int bufferKb, int charsPerFlush)
{
    // The buffer limit is converted to characters: 64 KB becomes 65536. The flush limit is in
    // characters already.
    m_eventThread.SetMessageLimits(bufferKb * kCharsPerKb, charsPerFlush);
}

// ---- slots that only relay to the page's owner ----

void CTervoClient::OnRequestDisconnect()
{
    emit FireRequestDisconnect();
}

void CTervoClient::OnRequestReconnect()
{
    emit FireRequestReconnect();
}

void CTervoClient::OnRequestEnableCmd()
{
    emit FireRequestEnableCmd(true);
}

void CTervoClient::OnRequestDisableCmd()
{
    emit FireRequestEnableCmd(false);
}

void CTervoClient::OnProcBufferedReplyEvent() {}

// ---- events ----

void CTervoClient::OnGenericEvent(TervoEvent event, TervoId sender, TervoError error,
                                  QByteArray data)
{
    // A payload of 450 bytes passes; one of 451 is dropped and reaches no listener.
    if (data.size() > kMaxEventPayload) return;
    switch (event) {
    case EVT_DEVICE_FOUND: {
        // Decoding serves only as a check: the result is thrown away and listeners get the raw
        // data. A payload that does not decode is not relayed.
        DeviceInfo device;
        if (!device.Decode(data)) return;
        break;
    }
    case EVT_RESETTING:
    case EVT_MASTER_RESETTING:
        // From here SendCommand, SendRaw and the other requests that test the flag return
        // ERR_DEVICE_RESETTING, until a done event or OnResetTimedOut clears it.
        m_resetting = true;
        m_subscription.ClearAppliedRate();
        emit FireStartResetTimer();
        break;
    case EVT_RESET_DONE:
        // Must be cleared before ReapplyDataRecord runs, or ApplyDataRecord would refuse to send.
        m_resetting = false;
        m_subscription.ClearAppliedRate();
        // Sending blocks until the controller answers: never in the event thread, which must go
        // on reading events meanwhile.
        QMetaObject::invokeMethod(this, &CTervoClient::ReapplyDataRecord, Qt::QueuedConnection);
        break;
    case EVT_MASTER_RESET_DONE:
        // Requests are accepted again, but unlike after EVT_RESET_DONE no data-record command is
        // queued.
        m_resetting = false;
        break;
    default:
        break;
    }
    // Emitted after the state has changed, so a listener that reacts by sending a command already
    // meets the new m_resetting.
    emit EventGeneric(event, sender, error, data);
}

void CTervoClient::ReapplyDataRecord()
{
    // No caller waits for this queued call, so the reply and the result are dropped.
    QByteArray reply;
    ApplyDataRecord(reply, MODE_NORMAL, kServerWaitMs);
}

void CTervoClient::OnStartResetTimer()
{
    // One timer per notice: a second notice (2059, then 2061) must not put off the end that the
    // first one is due, or a controller that never comes back would go unnoticed for longer.
    QTimer::singleShot(ResetWaitMs(), Qt::PreciseTimer, this, &CTervoClient::OnResetTimedOut);
}

void CTervoClient::OnResetTimedOut()
{
    bool wasResetting = true;
    // The exchange succeeds only if the flag is still set, so a reset that ended in time reports
    // nothing. When two timers are due for one reset, the first clears the flag and reports the
    // disconnect, and the second finds it false. The made-up event takes the usual path, so
    // listeners receive it through EventGeneric like one from the service.
    if (m_resetting.compare_exchange_strong(wasResetting, false))
        OnGenericEvent(EVT_DEVICE_DISCONNECTED, 0, RESULT_OK, QByteArray());
}

// ---- data-record subscription ----

int CTervoClient::RequestDataRecord(const QString& command, int rate, int subscriptionId)
{
    // Nothing goes through the channel here; ApplyDataRecord later asks the subscription which
    // command is due.
    return m_subscription.Request(command, rate, subscriptionId);
}

TervoError CTervoClient::ApplyDataRecord(QByteArray& reply, int mode, int serverWait)
{
    // Tested before TakeNextAction, so no action is taken from the subscription while SendCommand
    // would refuse to send it.
    if (m_resetting) return ERR_DEVICE_RESETTING;
    QString command;
    switch (m_subscription.TakeNextAction(IsConnected(), command)) {
    case DataRecordSubscription::Action::SendFastest:
        return SendCommand(command.toLatin1(), reply, mode, serverWait);
    case DataRecordSubscription::Action::SendOff:
        return SendCommand(QByteArrayLiteral("DR 0\r"), reply, mode, serverWait);
    case DataRecordSubscription::Action::None:
        // Nothing is due: the call succeeds and leaves reply untouched.
        break;
    }
    return RESULT_OK;
}

// ---- requests ----

namespace {

constexpr int kOpenDeviceTimeoutMs = 30000;
constexpr int kAssignIpTimeoutMs = 10000;
constexpr char kCtrlZ = 0x1A;
constexpr char kPrompt = ':';
constexpr char kRefusal = '?';
// Array names go into a controller command: identifiers only, so no name can append a command.
constexpr int kMaxArrayNameLength = 32;

const QByteArray kUploadCommand = QByteArrayLiteral("UL\r");
const QByteArray kErrorTextCommand = QByteArrayLiteral("TC 1\r");
const QByteArray kArrayProgressPattern = QByteArrayLiteral(",");

QString ReplyText(const QByteArray& reply)
{
    // Text ends at the first NUL: the bytes "12", NUL, "xy" give "12". Without a NUL the whole
    // reply is text.
    const int nul = reply.indexOf('\0');
    return QString::fromLatin1(nul >= 0 ? reply.left(nul) : reply);
}

quint8 IoModeOf(int mode)
{
    switch (mode) {
    case CTervoClient::MODE_DELAY:
        return IO_DELAY;
    case CTervoClient::MODE_DELAY_CHECK:
        return IO_DELAY_CHECK;
    // MODE_NORMAL and any unknown mode end up here.
    default:
        return IO_NORMAL;
    }
}

bool ClearsDataRecordRate(quint8 ioMode)
{
    return ioMode == IO_FIRMWARE || ioMode == IO_RESET || ioMode == IO_MASTER_RESET;
}

// Removes the controller's prompt and then its end-of-text mark, one of each at most.
void StripPromptAndEnd(QByteArray& reply)
{
    // The order matters, because the prompt follows the mark: "text", Ctrl-Z, ":" becomes "text".
    // Tested the other way round, the mark would stay in the data.
    if (reply.endsWith(kPrompt)) reply.chop(1);
    if (reply.endsWith(kCtrlZ)) reply.chop(1);
}

// A controller that refuses a command answers '?' in place of the data: the reply is nothing
// else once cleaned. A '?' at the end of data is data (a program whose last line is "SP ?").
bool IsRefusal(const QByteArray& reply)
{
    return CleanReply(reply, true, false) == QString(QLatin1Char(kRefusal));
}

bool IsArrayName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxArrayNameLength) return false;
    for (const QChar c : name) {
        // isLetterOrNumber also accepts letters outside ASCII, such as "é", so the ASCII test is
        // needed as well. Commas, brackets and carriage returns fail the second test.
        const bool ascii = c.unicode() < 0x80;
        if (!ascii || !(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    }
    return true;
}

}  // namespace

// Blocks the calling thread, sleeping between attempts while another client holds the device. Any
// result other than ERR_IO_LOCKED ends the loop at once, and if every attempt meets the lock, that
// error is returned.
TervoError CTervoClient::SendCommand(const QByteArray& command, QByteArray& reply, int mode,
                                     int serverWait)
{
    const quint8 ioMode = IoModeOf(mode);
    TervoError result = ERR_IO_LOCKED;
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
        // Tested on each attempt, since a reset can begin during the sleep.
        if (m_resetting) return ERR_DEVICE_RESETTING;
        quint8 replyMode = 0;
        bool refusedHere = false;
        // Only normal mode has a time limit; the delay modes wait without one.
        result = m_channel.Transact(
            CMD_DATA, TYPE_NONE, ioMode, command, replyMode, reply, serverWait,
            ioMode == IO_NORMAL ? CTervoIoChannel::kDefaultTimeoutMs : CTervoIoChannel::kNoTimeout,
            QByteArray(), &refusedHere);
        // A transfer of this page holds the channel for as long as it runs: waiting here would
        // only hang the caller (the GUI) for the retries and end with the same refusal.
        if (result != ERR_IO_LOCKED || refusedHere) return result;
        // Another client holds the device for a short dedicated job; give it time.
        QThread::msleep(static_cast<unsigned long>(BusyRetryDelayMs()));
    }
    return result;
}

TervoError CTervoClient::SendRaw(quint8 cmd, quint8 type, quint8 ioMode, const QByteArray& data,
                                 quint8& replyMode, QByteArray& reply, int wait, int timeoutMs)
{
    // Comes before the reset test, so the rate is cleared even when the request is then refused.
    // Unlike SendCommand, this makes a single attempt and leaves retrying to the caller.
    if (ClearsDataRecordRate(ioMode)) m_subscription.ClearAppliedRate();
    if (m_resetting) return ERR_DEVICE_RESETTING;
    return m_channel.Transact(cmd, type, ioMode, data, replyMode, reply, wait, timeoutMs);
}

TervoError CTervoClient::FetchRefusalText(QByteArray& text)
{
    QString controllerText;
    // The result of this query is ignored: the caller must learn of the refusal even when its text
    // cannot be fetched.
    QueryErrorText(controllerText);
    text = controllerText.toLatin1();
    return kErrorControllerRefused;
}

// On success program holds the text with "\n" line ends. On a refusal it holds the controller's
// error text instead, so callers must check the result before using it as a program.
TervoError CTervoClient::UploadProgram(QByteArray& program, int serverWait)
{
    if (m_resetting) return ERR_DEVICE_RESETTING;
    quint8 replyMode = 0;
    const TervoError result =
        m_channel.Transact(CMD_DATA, TYPE_NONE, IO_DELAY, kUploadCommand, replyMode, program,
                           serverWait, CTervoIoChannel::kNoTimeout);
    if (result != RESULT_OK) return result;
    StripPromptAndEnd(program);
    // Tested after stripping, when a refusal such as "?:" has become a lone "?".
    if (IsRefusal(program)) return FetchRefusalText(program);
    program.replace("\r\n", "\n");
    return RESULT_OK;
}

TervoError CTervoClient::ReadArray(const QString& name, QStringList& values, int first, int last,
                                   int serverWait)
{
    if (m_resetting) return ERR_DEVICE_RESETTING;
    // Cleared before the first check of the arguments, so a bad name does not leave old values
    // behind.
    values.clear();
    if (!IsArrayName(name)) return ERR_INVALID_ARGUMENT;
    // A last below first leaves the field empty. For an array POS, first 0 and last 9 give "QU
    // POS[],0,9,1", while first 0 and last -1 give "QU POS[],0,,1".
    const QString lastText = last < first ? QString() : QString::number(last);
    const QString command = QStringLiteral("QU ") + name + QStringLiteral("[],") +
                            QString::number(first) + QLatin1Char(',') + lastText +
                            QStringLiteral(",1\r");
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError result =
        m_channel.Transact(CMD_DATA, TYPE_NONE, IO_DELAY, command.toLatin1(), replyMode, reply,
                           serverWait, CTervoIoChannel::kNoTimeout, kArrayProgressPattern);
    // Only negative results count as failures here; a positive one is passed on at the end,
    // together with the values.
    if (result < 0) return result;
    StripPromptAndEnd(reply);
    const QString text = ReplyText(reply);
    if (IsRefusal(text.toLatin1())) {
        // values has no place for the error text, so the caller gets only the code and can ask
        // QueryErrorText for the words.
        QByteArray ignored;
        return FetchRefusalText(ignored);
    }
    // Trimming handles pieces that hold only blanks or line ends: " 1.0, 2.0,\r\n" gives "1.0" and
    // "2.0".
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString value = piece.trimmed();
        if (!value.isEmpty()) values.append(value);
    }
    return result;
}

TervoError CTervoClient::QueryErrorText(QString& text)
{
    QByteArray reply;
    const TervoError result = SendCommand(kErrorTextCommand, reply, MODE_NORMAL, kServerWaitMs);
    // Set after a failed query too, from whatever reply holds, so the result decides whether the
    // text counts.
    text = CleanReply(reply, true, false);
    return result;
}

// Does not test m_resetting, so a device can be opened during a reset.
TervoError CTervoClient::OpenDevice(const QString& connection, QString& reply)
{
    quint8 replyMode = 0;
    QByteArray answer;
    const TervoError result =
        m_channel.Transact(CMD_CONNECT, TYPE_DEVICE, IO_NORMAL, connection.toLatin1(), replyMode,
                           answer, kServerWaitMs, kOpenDeviceTimeoutMs);
    // reply is written only on failure; after a success it keeps what the caller had in it.
    if (result != RESULT_OK) reply = ReplyText(answer).trimmed();
    // Also after a failure: the service may have detached the client from its old device.
    RefreshConnectionInfo();
    return result;
}

TervoError CTervoClient::GetDeviceInfo(DeviceInfo& info, QString& reply, const QString& connection)
{
    if (m_resetting) return ERR_DEVICE_RESETTING;
    return m_channel.QueryDeviceInfo(connection, info, reply);
}

TervoError CTervoClient::GetDeviceInfo(const QString& connection, DeviceInfo& info, QString& reply)
{
    // The same query with the arguments in another order.
    return GetDeviceInfo(info, reply, connection);
}

TervoError CTervoClient::SearchDevices()
{
    quint8 replyMode = 0;
    QByteArray reply;
    // The reply is dropped and only the result returned; devices reported as EVT_DEVICE_FOUND
    // reach listeners through EventGeneric.
    return m_channel.Transact(CMD_LIST, TYPE_DEVICE, IO_NORMAL, QByteArray(), replyMode, reply,
                              kServerWaitMs, CTervoIoChannel::kDefaultTimeoutMs);
}

TervoError CTervoClient::GetNetInterfaces(QString& text)
{
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError result =
        m_channel.Transact(CMD_LIST, TYPE_NIC, IO_NORMAL, QByteArray(), replyMode, reply,
                           kServerWaitMs, CTervoIoChannel::kDefaultTimeoutMs);
    text = ReplyText(reply);
    return result;
}

TervoError CTervoClient::SetBootp(bool on)
{
    quint8 replyMode = 0;
    QByteArray reply;
    // One binary byte, 1 or 0, not a digit character. The explicit length keeps the zero byte,
    // which a plain C string would lose.
    const QByteArray payload(1, on ? '\1' : '\0');
    return m_channel.Transact(CMD_CONFIG, TYPE_BOOTP, IO_NORMAL, payload, replyMode, reply,
                              kServerWaitMs, CTervoIoChannel::kDefaultTimeoutMs);
}

TervoError CTervoClient::AssignIp(const QString& device, const QString& address, QString& reply)
{
    if (device.isEmpty() || address.isEmpty()) return ERR_INVALID_ARGUMENT;
    // Two NUL-terminated strings, device first: a device of 4 characters and an address of 8 make
    // 14 bytes. The terminators are appended by hand because the size of a QByteArray does not
    // count one.
    QByteArray payload = device.toLatin1();
    payload.append('\0');
    payload.append(address.toLatin1());
    payload.append('\0');
    quint8 replyMode = 0;
    QByteArray answer;
    const TervoError result = m_channel.Transact(CMD_CONFIG, TYPE_IP, IO_NORMAL, payload, replyMode,
                                                 answer, kServerWaitMs, kAssignIpTimeoutMs);
    // An empty answer leaves the caller's reply unchanged; otherwise it is filled after success
    // and failure alike.
    if (!answer.isEmpty()) reply = ReplyText(answer).trimmed();
    return result;
}
