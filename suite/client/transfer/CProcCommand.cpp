/*
 * Runs one transfer job at a time in a thread of its own. A starter stores the job's inputs under
 * the worker lock and starts the thread; run() then clears the last results and statuses and hands
 * over to the transfer class for the kind of job, which works through the helpers here. Statuses
 * come in from the client's event thread and are left in m_status, where the job picks them up by
 * sleeping on m_statusChanged. The answer to the end of a transfer is taken from the channel
 * instead, by polling for replies. The outcome is kept under a lock of its own, so it can be read
 * while a job still writes to it.
 */
#include "client/transfer/CProcCommand.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/transfer/ArrayTable.h"
#include "client/transfer/ArrayTransfer.h"
#include "client/transfer/FirmwareTransfer.h"
#include "client/transfer/ProgramTransfer.h"

namespace {

// The worker's own compressor until a tool hands over the limits of its controller.
const int kDefaultMaxLines = 100;
const int kDefaultMaxColumns = 40;
const int kDefaultOption = 3;
// The first status of a transfer may take this long; a missing one fails the job.
const int kFirstStatusWaitMs = 5000;
// Once statuses flow, this long without a new one means the service has stopped answering.
const int kStatusStallMs = 30000;
// The wait for the answer to the end of a transfer wakes with each reply, and looks at the
// cancel at least this often.
const qint64 kCollectSliceMs = 50;
// The Wait value of update- and firmware-mode requests with the wait flag set.
const quint8 kUpdateWaitWithFlag = 10;

// Atomic because a test sets them from its own thread while a job may be reading them. 0 leaves
// the normal limit in force.
std::atomic<int> testStatusStallMs{0};
std::atomic<int> testAnswerMs{0};

int StatusStallMs()
{
    // Read once, so that the value tested is the value returned even if another thread changes it
    // in between.
    const int test = testStatusStallMs;
    return test > 0 ? test : kStatusStallMs;
}

}  // namespace

void CProcCommand::SetTimeLimitsForTesting(int statusStallMs, int answerMs)
{
    testStatusStallMs = statusStallMs;
    testAnswerMs = answerMs;
}

int CProcCommand::AnswerLimit(int normalMs)
{
    // With 200 set for testing, a normal limit of 20000 becomes 200; with 0 it stays 20000.
    const int test = testAnswerMs;
    return test > 0 ? test : normalMs;
}

CProcCommand::CProcCommand() : m_compressor(kDefaultMaxLines, kDefaultMaxColumns, kDefaultOption) {}

CProcCommand::~CProcCommand()
{
    m_cancel = true;
    {
        // The waits test m_cancel under this lock. Taking it here means that a waiter either sees
        // the flag before it sleeps or is already asleep and gets the wake; without it the wake
        // could fall between the two and be lost until the wait's deadline.
        QMutexLocker lock(&m_statusLock);
        m_statusChanged.wakeAll();
    }
    // The job uses the members of this object, so they must outlive it, and a QThread must not be
    // destroyed while it runs.
    wait();
}

bool CProcCommand::CanStart(CTervoClient* client) const
{
    return client != nullptr && !isRunning();
}

// Call with m_workerLock held and CanStart just confirmed. The fields are written before start(),
// so the new thread finds them complete.
void CProcCommand::StartJob(JobKind kind, CTervoClient* client, bool waitFlag)
{
    m_jobKind = kind;
    m_client = client;
    m_waitFlag = waitFlag;
    start(QThread::InheritPriority);
}

bool CProcCommand::StartProgramUpload(CTervoClient* client, const QString& fileName)
{
    QMutexLocker lock(&m_workerLock);
    if (!CanStart(client)) return false;
    m_fileName = fileName;
    m_arrayNames.clear();
    m_arrayValues.clear();
    // Drops the program of an earlier upload, so that a failed job cannot leave it looking like
    // the new result.
    SetUploadedData(QByteArray());
    StartJob(JobProgramUpload, client, false);
    return true;
}

bool CProcCommand::StartProgramDownload(CTervoClient* client, quint8 modelId, int axisCount,
                                        QByteArray program, const QString& name, bool waitFlag)
{
    // An empty program is sent as a single carriage return, so the job has something to transfer.
    if (program.isEmpty()) program = "\r";
    // The check reports its refusal by signal: it runs before the lock is taken.
    if (!CanStart(client) ||
        !ProgramTransfer::CheckBeforeDownload(*this, *client, modelId, axisCount))
        return false;
    QMutexLocker lock(&m_workerLock);
    // Asked again under the lock: another starter, or a receiver of a signal from the check, may
    // have started a job since the first test.
    if (!CanStart(client)) return false;
    m_fileName = name;
    m_programData = program;
    m_arrayNames.clear();
    m_arrayValues.clear();
    StartJob(JobProgramDownload, client, waitFlag);
    return true;
}

// Reads the whole file in the caller's thread before any job starts. Text mode turns CR LF into
// LF, and only the bare file name is passed on as the program's name. An empty file is not refused
// here: it reaches StartProgramDownload as an empty program. A file that cannot be opened gives
// false without a status line.
bool CProcCommand::StartProgramDownloadFile(CTervoClient* client, quint8 modelId, int axisCount,
                                            const QString& path, bool waitFlag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QByteArray program;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        const int nul = line.indexOf('\0');
        if (nul >= 0) line.truncate(nul);
        program += line;
    }
    file.close();
    return StartProgramDownload(client, modelId, axisCount, program, QFileInfo(path).fileName(),
                                waitFlag);
}

bool CProcCommand::StartArrayUpload(CTervoClient* client, const QString& fileName)
{
    QMutexLocker lock(&m_workerLock);
    if (!CanStart(client) || fileName.isEmpty()) return false;
    m_fileName = fileName;
    m_arrayNames.clear();
    m_arrayValues.clear();
    StartJob(JobArrayUpload, client, false);
    return true;
}

bool CProcCommand::StartArrayDownload(CTervoClient* client, const QStringList& names,
                                      const QList<QStringList>& values)
{
    if (!CanStart(client)) return false;
    QStringList keptNames;
    QList<QStringList> keptValues;
    QString refusal;
    // Done without the worker lock, because Fail emits a signal whose receiver may call a starter.
    // The first CanStart keeps a refusal from overwriting the results of a running job.
    if (!ArrayTransfer::CheckArrays(names, values, keptNames, keptValues, refusal)) {
        Fail(tervo::ERR_INVALID_ARGUMENT, refusal, true);
        return false;
    }
    QMutexLocker lock(&m_workerLock);
    if (!CanStart(client)) return false;
    m_fileName.clear();
    m_arrayNames = keptNames;
    m_arrayValues = keptValues;
    StartJob(JobArrayDownload, client, false);
    return true;
}

bool CProcCommand::StartFirmwareDownload(CTervoClient* client, const QString& path, bool waitFlag)
{
    if (!CanStart(client) || path.isEmpty()) return false;
    QByteArray image;
    int size = 0;
    if (!FirmwareTransfer::ReadImageFile(*this, path, image, size)) return false;
    emit FireSetTotalSize(size);
    QMutexLocker lock(&m_workerLock);
    if (!CanStart(client)) return false;
    m_fileName = path;
    m_programData.clear();
    m_firmwareImage = image;
    StartJob(JobFirmwareDownload, client, waitFlag);
    return true;
}

void CProcCommand::SetTempDirectory(const QString& folder)
{
    QMutexLocker lock(&m_workerLock);
    m_tempDirectory = folder;
}

bool CProcCommand::SetCompressor(CVxrCompress compressor)
{
    QMutexLocker lock(&m_workerLock);
    // Refused during a job, so the limits cannot change in the middle of a download.
    if (isRunning()) return false;
    m_compressor.CopySettings(compressor);
    return true;
}

TervoError CProcCommand::ResultCode() const
{
    QMutexLocker lock(&m_resultLock);
    return m_resultCode;
}

QString CProcCommand::ResultText() const
{
    QMutexLocker lock(&m_resultLock);
    return m_resultText;
}

void CProcCommand::ClearResultText()
{
    SetResultText(QString());
}

QByteArray CProcCommand::UploadedData() const
{
    QMutexLocker lock(&m_resultLock);
    return m_uploadedData;
}

void CProcCommand::run()
{
    // Replaces the code of the previous job at once, so that an old success cannot be taken for
    // the outcome of this one.
    SetResultCode(tervo::ERR_QUEUED_FOR_DELETION);
    SetResultText(QString());
    // Must come before the job connects to the status events; otherwise the counts left by the
    // last transfer would pass for progress of this one.
    ResetStatus();
    switch (m_jobKind) {
    case JobProgramUpload:
        ProgramTransfer(*this).RunUpload();
        break;
    case JobProgramDownload:
        ProgramTransfer(*this).RunDownload();
        break;
    case JobArrayUpload:
        ArrayTransfer(*this).RunUpload();
        break;
    case JobArrayDownload:
        ArrayTransfer(*this).RunDownload();
        break;
    case JobFirmwareDownload:
        FirmwareTransfer(*this).RunDownload();
        break;
    default: {
        const QString text = QStringLiteral("Command not supported");
        emit FireUpdateStatus(text);
        SetResultCode(tervo::ERR_NOT_SUPPORTED);
        SetResultText(text);
        break;
    }
    }
    // Cannot wipe out the client of a following job: CanStart refuses as long as this thread is
    // still running.
    m_client = nullptr;
    emit FireProcessDone();
}

void CProcCommand::OnEventGeneric(TervoEvent event, TervoId /*sender*/, TervoError /*error*/,
                                  QByteArray data)
{
    if (event != tervo::EVT_IO_STATUS) return;
    TransferStatus status;
    if (!TransferStatus::Decode(data, status)) return;
    {
        QMutexLocker lock(&m_statusLock);
        // The first failed step names the request that failed (or the one after it); every
        // later step of the transfer only repeats the refusal, so the job keeps that one.
        if (m_status.result == 0) m_status = status;
        // Counts every decoded status, even one not stored because a failure is being kept, so the
        // stall clock sees that the service still answers.
        ++m_statusSerial;
        // A job that waits for a number of requests handled sleeps through the statuses before.
        if (m_status.result != 0 || m_status.requestsHandled >= m_wakeAtHandled)
            m_statusChanged.wakeAll();
    }
    // Uses the status just received, not m_status, so the queue display keeps moving after a
    // failed step. The lock is already released, as receivers may call back.
    ReportQueue(status);
}

void CProcCommand::OnCompressorMessage(int line, int column, QString text)
{
    emit FireCompressionMessage(line, column, text);
    AppendResultLine(text);
}

void CProcCommand::ResetStatus()
{
    QMutexLocker lock(&m_statusLock);
    m_status = TransferStatus();
    m_statusSerial = 0;
    m_serialSeen = 0;
    m_sinceNewStatus.start();
}

// Call from the worker thread only, since m_serialSeen and m_sinceNewStatus have no other
// protection. The first phase lasts until a status reports at least one request handled; one that
// reports 0 does not end it.
CProcCommand::Poll CProcCommand::PollStatus(TransferStatus& status)
{
    QMutexLocker lock(&m_statusLock);
    if (m_status.requestsHandled == 0) {
        const QDeadlineTimer deadline(kFirstStatusWaitMs);
        while (m_status.requestsHandled == 0 && !m_cancel && !deadline.hasExpired())
            m_statusChanged.wait(&m_statusLock, deadline);
        if (m_cancel) return Poll::Cancelled;
        if (m_status.requestsHandled == 0) return Poll::TimedOut;
    }
    // Compares serials, not contents, so a repeated identical status also restarts the stall
    // clock. The clock runs from the moment the job looks at the status.
    if (m_statusSerial != m_serialSeen) {
        m_serialSeen = m_statusSerial;
        m_sinceNewStatus.start();
    }
    status = m_status;
    if (m_cancel) return Poll::Cancelled;
    return m_sinceNewStatus.hasExpired(StatusStallMs()) ? Poll::TimedOut : Poll::Ready;
}

// With handled at 50, a status reporting 40 is stored but lets the job sleep on, and one reporting
// 50 wakes it. A status that came before this call but has not been looked at counts too, so none
// is missed. When `ms` runs out, the current status is returned as Ready unless the transfer has
// stalled.
CProcCommand::Poll CProcCommand::WaitForHandled(int handled, int ms, TransferStatus& status)
{
    {
        QMutexLocker lock(&m_statusLock);
        const QDeadlineTimer deadline(ms);
        m_wakeAtHandled = handled;
        while (!m_cancel && m_status.result == 0 &&
               (m_statusSerial == m_serialSeen || m_status.requestsHandled < handled) &&
               !deadline.hasExpired())
            m_statusChanged.wait(&m_statusLock, deadline);
        // Back to 0, so that any status wakes the other waits. The block then ends to free the
        // lock, which PollStatus takes again and which is not recursive.
        m_wakeAtHandled = 0;
    }
    return PollStatus(status);
}

bool CProcCommand::FollowStatuses(const std::function<Turn(const TransferStatus&)>& turn,
                                  const std::function<void()>& timedOut)
{
    TransferStatus status;
    Poll poll = PollStatus(status);
    for (;;) {
        if (poll == Poll::Cancelled) return false;
        if (poll == Poll::TimedOut) {
            timedOut();
            return false;
        }
        // Runs without the status lock, so it may send requests and emit signals. After a wait
        // that ran out it can get the same status again and must cope with that.
        const Turn next = turn(status);
        if (next.kind != Turn::Kind::Waiting) return next.kind == Turn::Kind::Finished;
        poll = WaitForHandled(next.wakeAtHandled, next.waitMs, status);
    }
}

// Sleeps on the status condition rather than with a plain sleep, so the destructor can end it
// early. A wake by a status only leads back into the wait for the same deadline.
bool CProcCommand::Pause(int ms)
{
    QMutexLocker lock(&m_statusLock);
    const QDeadlineTimer deadline(ms);
    while (!m_cancel && !deadline.hasExpired())
        m_statusChanged.wait(&m_statusLock, deadline);
    return !m_cancel;
}

void CProcCommand::ReportQueue(const TransferStatus& status)
{
    // The exchange stores the new capacity and gives back the old one in a single step. After
    // 1000, another 1000 emits nothing, while 500 is announced once.
    if (status.queueCapacity != m_lastBufTotal.exchange(status.queueCapacity))
        emit FireBufTotal(status.queueCapacity);
    emit FireBufferUsed(status.requestsQueued);
}

void CProcCommand::ConnectStatusEvents()
{
    // A queued connection would deliver into the thread that owns this object, and the job's
    // progress would then depend on that thread's event loop.
    m_statusConnection = connect(Client(), &CTervoClient::EventGeneric, this,
                                 &CProcCommand::OnEventGeneric, Qt::DirectConnection);
}

void CProcCommand::DisconnectStatusEvents()
{
    disconnect(m_statusConnection);
}

void CProcCommand::BeginBufferReport()
{
    m_lastBufTotal = kQueueCapacity;
    emit FireBufTotal(kQueueCapacity);
    emit FireBufferUsed(0);
}

quint8 CProcCommand::UpdateWait() const
{
    return m_waitFlag ? kUpdateWaitWithFlag : 0;
}

CProcCommand::Collect
CProcCommand::CollectAnswer(int limitMs, const std::function<bool(const TakenReply&)>& take)
{
    const QDeadlineTimer deadline(AnswerLimit(limitMs));
    CTervoIoChannel& channel = Client()->Channel();
    for (;;) {
        // Read before TakeReply, so that a reply arriving between the take and the wait already
        // counts as new and ends the wait at once.
        const quint64 seen = channel.ReplyCount();
        TakenReply reply;
        quint8 cmd = 0;
        quint8 type = 0;
        reply.taken = channel.TakeReply(cmd, type, reply.ioMode, reply.data, reply.result);
        // Called even when nothing was taken, so `take` must look at reply.taken first. It comes
        // before the deadline test, so a reply already there is accepted even if the time has run
        // out.
        if (take(reply)) return Collect::Done;
        if (deadline.hasExpired()) return Collect::TimedOut;
        if (m_cancel) return Collect::Cancelled;
        // Wakes as the next reply comes; the cancel is seen within a slice.
        channel.WaitForReplyAfter(
            seen, static_cast<int>(std::min<qint64>(deadline.remainingTime(), kCollectSliceMs)));
    }
}

// Replies in other I/O modes add their data and the collection goes on; one in normal mode or mode
// 0 ends it. Results 0, 5, 7 give 5. After TimedOut or Cancelled the outputs hold only what came
// so far, so a result of 0 means success only together with Done.
CProcCommand::Collect CProcCommand::CollectEndAnswer(int limitMs, QByteArray& answer,
                                                     TervoError& result)
{
    answer.clear();
    result = 0;
    return CollectAnswer(limitMs, [&](const TakenReply& reply) {
        if (reply.taken != 0)
            return false;  // nothing yet, or what is left of a reply to an earlier request
        if (result == 0) result = reply.result;
        answer += UpToNul(reply.data);
        return reply.ioMode == tervo::IO_NORMAL || reply.ioMode == 0;
    });
}

QByteArray CProcCommand::UpToNul(const QByteArray& data)
{
    const int nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}

void CProcCommand::HoldChannel()
{
    // Dedicates the channel to the calling thread, so it must be called from the job itself and be
    // paired with ReleaseChannel on every way out.
    Client()->Channel().SetDedicatedThread(QThread::currentThread());
}

void CProcCommand::ReleaseChannel()
{
    Client()->Channel().SetDedicatedThread(nullptr);
}

void CProcCommand::SetResultCode(TervoError code)
{
    QMutexLocker lock(&m_resultLock);
    m_resultCode = code;
}

void CProcCommand::SetResultText(const QString& text)
{
    QMutexLocker lock(&m_resultLock);
    m_resultText = text;
}

void CProcCommand::AppendResultText(const QString& text)
{
    QMutexLocker lock(&m_resultLock);
    m_resultText += text;
}

void CProcCommand::AppendResultLine(const QString& text)
{
    QMutexLocker lock(&m_resultLock);
    // The first line gets no leading line break: "a" and then "b" give "a", a line break and "b".
    if (m_resultText.isEmpty())
        m_resultText = text;
    else
        m_resultText += QLatin1Char('\n') + text;
}

void CProcCommand::SetUploadedData(const QByteArray& data)
{
    QMutexLocker lock(&m_resultLock);
    m_uploadedData = data;
}

// Stores the outcome before it emits, so a direct receiver already reads the new code. With
// alsoResultText false the text collected so far, such as compressor messages, is kept.
void CProcCommand::Fail(TervoError code, const QString& text, bool alsoResultText)
{
    SetResultCode(code);
    if (alsoResultText) SetResultText(text);
    emit FireUpdateStatus(text);
}
