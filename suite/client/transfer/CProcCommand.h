#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

#include "common/TervoTypes.h"
#include "client/transfer/CVxrCompress.h"
#include "client/transfer/TransferStatus.h"

class CTervoClient;
class ProgramTransfer;
class ArrayTransfer;
class FirmwareTransfer;

// The transfer worker of one connection page: program upload and download, array upload and
// download, firmware download, each run in the worker's own thread so that the GUI keeps
// going, with progress and status lines reported by signals.
//
// Threads: the GUI thread owns the object and calls the starters and setters; the job runs in
// the worker thread; OnEventGeneric runs in the client's event thread (direct connection);
// OnCompressorMessage runs in the GUI thread. m_statusLock guards m_status and
// m_statusSerial; m_resultLock guards the results; m_workerLock serialises the starters and
// setters. No signal is emitted while one of these locks is held, so a receiver may call the
// worker back: a starter checks its inputs and reports a refusal first, and takes the worker
// lock only to store the job and start it. A job is cancelled only by the destructor: every
// wait of the job checks m_cancel, and the status condition is woken for it.
class CProcCommand : public QThread
{
    Q_OBJECT

public:
    enum JobKind {
        JobNone = 0,
        JobProgramUpload = 2,
        JobProgramDownload = 3,
        JobArrayUpload = 4,
        JobArrayDownload = 5,
        JobFirmwareDownload = 6,
    };

    // The capacity of the service's request queue that every job reports at its start.
    static constexpr int kQueueCapacity = 1000;

    CProcCommand();
    ~CProcCommand() override;

    bool StartProgramUpload(CTervoClient* client, const QString& fileName);
    bool StartProgramDownload(CTervoClient* client, quint8 modelId, int axisCount,
                              QByteArray program, const QString& name, bool waitFlag);
    bool StartProgramDownloadFile(CTervoClient* client, quint8 modelId, int axisCount,
                                  const QString& path, bool waitFlag);
    bool StartArrayUpload(CTervoClient* client, const QString& fileName);
    bool StartArrayDownload(CTervoClient* client, const QStringList& names,
                            const QList<QStringList>& values);
    bool StartFirmwareDownload(CTervoClient* client, const QString& path, bool waitFlag);

    // Folder that receives "lastDl.tmp", the copy of each downloaded program; empty: no copy.
    void SetTempDirectory(const QString& folder);
    // Takes over the limits of the given compressor for the next program download.
    bool SetCompressor(CVxrCompress compressor);

    // Tests only: the bounds of a stalled transfer (no new status) and of the answer to its
    // end, in place of 30 s and 20 s (30 s for firmware); 0 restores them.
    static void SetTimeLimitsForTesting(int statusStallMs, int answerMs);
    // The answer limit a job uses in place of `normalMs`.
    static int AnswerLimit(int normalMs);

    // Results of the last job, to read once FireProcessDone has arrived. The code is not
    // negative on success; otherwise it is the failure's result code: the service's (such as
    // ERR_CANCELLED for a step the controller refused), the channel's, or the suite's own
    // (kErrorNoReplyInTime when the service stopped answering, kErrorCompressFailed).
    TervoError ResultCode() const;
    QString ResultText() const;
    void ClearResultText();
    QByteArray UploadedData() const;

signals:
    // Most of these come from the worker thread: connect with an automatic (or queued)
    // connection, so that GUI receivers run in the GUI thread. A direct receiver in the worker
    // or event thread must return quickly: it holds up the job or the client's events.

    // The total of the job, in the job's unit: bytes ("DL" and the compressed lines of a
    // program download, the file of a program upload: 0 at its start, then the bytes written,
    // CR LF counted as two; the firmware image), array elements (array upload) or chunks
    // (each array of a download). Worker thread; for a firmware download the starter emits it
    // in the caller's thread, before the job starts. Sets a progress bar's range.
    void FireSetTotalSize(int total);
    // The amount done so far, in the unit of the last FireSetTotalSize. Worker thread.
    void FireDataSent(int done);
    // The capacity of the service's request queue: kQueueCapacity as a job starts, again when
    // a status reports another. Worker thread, or the client's event thread (OnEventGeneric).
    void FireBufTotal(int capacity);
    // Requests waiting in the service's queue. Worker thread or the client's event thread.
    void FireBufferUsed(int queued);
    // One status or error line for the tool's output. Worker thread; a starter that refuses
    // reports why in the caller's thread before it returns false.
    void FireUpdateStatus(QString text);
    // A compressor message of a program download: line, column and text. The worker object's
    // thread (the GUI thread); all of them arrive before FireProcessDone.
    void FireCompressionMessage(int line, int column, QString text);
    // The job has ended: ResultCode, ResultText and UploadedData are ready. Worker thread, as
    // its last act. The thread is still ending: a starter called at once may be refused, so
    // the next job is started once QThread::finished has come.
    void FireProcessDone();

public slots:
    // The transfer statuses (EVT_IO_STATUS) of the running job; other events are ignored. The
    // job connects it directly to the client's EventGeneric, so it runs in the event thread.
    void OnEventGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    // Passes a compressor message on (FireCompressionMessage) and collects it in the result
    // text. GUI thread.
    void OnCompressorMessage(int line, int column, QString text);

protected:
    void run() override;

private:
    friend class ProgramTransfer;
    friend class ArrayTransfer;
    friend class FirmwareTransfer;

    enum class Poll {
        Ready,      // a status is there (copied out)
        TimedOut,   // no first status in time, or no new status for too long
        Cancelled,  // the worker is being destroyed
    };

    bool CanStart(CTervoClient* client) const;
    void StartJob(JobKind kind, CTervoClient* client, bool waitFlag);

    // For the jobs, in the worker thread.
    CTervoClient* Client() const { return m_client; }
    bool IsCancelled() const { return m_cancel.load(); }
    void ResetStatus();
    Poll PollStatus(TransferStatus& status);
    // Waits up to `ms` for a new status that reports at least `handled` requests handled, or a
    // failed step, or the cancel; returns the current status. Statuses that report fewer do not
    // wake the job.
    Poll WaitForHandled(int handled, int ms, TransferStatus& status);

    // What a streaming job does next, decided on the status it woke for.
    struct Turn {
        enum class Kind {
            Waiting,   // wait for the next status (below), then take another turn
            Finished,  // the transfer is complete
            Failing,   // the transfer failed (the job has reported why)
        };
        Kind kind = Kind::Waiting;
        int wakeAtHandled = 0;  // Waiting: the job needs this many requests handled
        int waitMs = 0;         // Waiting: it looks again after this long all the same

        static Turn Wait(int wakeAtHandled, int waitMs)
        {
            return {Kind::Waiting, wakeAtHandled, waitMs};
        }
        static Turn Done() { return {Kind::Finished, 0, 0}; }
        static Turn Failed() { return {Kind::Failing, 0, 0}; }
    };
    // Follows the statuses of a transfer: `turn` runs with the first status (waited for up to
    // 5 s) and then with each status it asked to wake for, until it says Done (true) or Failed
    // (false). No status in time calls `timedOut` and gives false; the cancel gives false.
    bool FollowStatuses(const std::function<Turn(const TransferStatus&)>& turn,
                        const std::function<void()>& timedOut);
    // Waits `ms` unless cancelled first; false when cancelled.
    bool Pause(int ms);
    void ReportQueue(const TransferStatus& status);
    void ConnectStatusEvents();
    void DisconnectStatusEvents();
    void BeginBufferReport();
    quint8 UpdateWait() const;
    // The data up to its first NUL byte.
    static QByteArray UpToNul(const QByteArray& data);

    enum class Collect {
        Done,
        TimedOut,
        Cancelled,
    };
    // What one TakeReply gave: its return, the reply's I/O mode, data and result.
    struct TakenReply {
        TervoError taken = 0;
        quint8 ioMode = 0;
        QByteArray data;
        TervoError result = 0;
    };
    // Collects the answer to the request last posted with Send: calls TakeReply until `take`
    // says the collection is complete, the limit has passed or the worker is cancelled.
    Collect CollectAnswer(int limitMs, const std::function<bool(const TakenReply&)>& take);
    // Collects the controller's answer to the end of a transfer (a normal-mode request posted
    // with Send): the data of its replies, each cut at a NUL, and their result (the first that
    // is not 0).
    Collect CollectEndAnswer(int limitMs, QByteArray& answer, TervoError& result);
    // While a job holds update or firmware mode, the client refuses other threads' requests.
    void HoldChannel();
    void ReleaseChannel();

    void SetResultCode(TervoError code);
    void SetResultText(const QString& text);
    // Appends as it is.
    void AppendResultText(const QString& text);
    // Appends on a line of its own.
    void AppendResultLine(const QString& text);
    void SetUploadedData(const QByteArray& data);
    void Fail(TervoError code, const QString& text, bool alsoResultText);

    QMutex m_workerLock;
    int m_jobKind = JobNone;
    std::atomic<int> m_lastBufTotal{0};
    std::atomic<CTervoClient*> m_client{nullptr};
    bool m_waitFlag = false;
    QString m_fileName;
    QByteArray m_programData;
    QByteArray m_firmwareImage;  // read and checked by the starter; the job sends these bytes
    QStringList m_arrayNames;
    QList<QStringList> m_arrayValues;

    QMutex m_statusLock;
    QWaitCondition
        m_statusChanged;  // woken (all) for the statuses the job waits for, and the cancel
    TransferStatus m_status;
    quint64 m_statusSerial = 0;      // counts the statuses of the current transfer
    int m_wakeAtHandled = 0;         // OnEventGeneric wakes the job from this many handled on
    quint64 m_serialSeen = 0;        // worker thread: the last status the job looked at
    QElapsedTimer m_sinceNewStatus;  // worker thread: time since that status arrived

    CVxrCompress m_compressor;
    QString m_tempDirectory;

    mutable QMutex m_resultLock;
    TervoError m_resultCode = 0;
    QString m_resultText;
    QByteArray m_uploadedData;

    std::atomic<bool> m_cancel{false};
    QMetaObject::Connection m_statusConnection;
};
