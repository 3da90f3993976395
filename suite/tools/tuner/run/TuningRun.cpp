/*
 * Drives a tuning session as a state machine on a QObject timer. BeginSession checks the array
 * space and starts the timer; each tick then runs one step, which sends commands or starts a
 * transfer on the worker and parks in kWaitTransfer until that ends. The full path is backup,
 * tuning program, polling, arrays, motion program, recording, upload, clean-up and finish, while
 * hooks without a tuning program go from backup straight to the arrays. Failed steps lead to the
 * finish, which settles the motor and puts the backed-up program back.
 */
#include "tools/tuner/run/TuningRun.h"

#include <QtCore/QTimerEvent>
#include <QtWidgets/QMessageBox>

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/transfer/CProcCommand.h"
#include "client/transfer/CVxrCompress.h"
#include "tools/tuner/program/TuningProgramBuilder.h"
#include "tools/tuner/run/TunerReplies.h"
#include "tools/tuner/run/TuningRunHooks.h"

namespace {

// The four arrays that receive the recording: reference position, position, position error
// and torque.
const char* const kArrayNames[] = {"A_", "B_", "C_", "D_"};
// Must equal the number of names above. It also sizes the space check and the list of traces in
// StepUpload.
constexpr int kTraceCount = 4;

// The compressor the run gives the worker before the model's limits replace its own.
constexpr int kCompressLines = 100;
constexpr int kCompressColumns = 40;
constexpr int kCompressOption = 3;

// The numbers are compared with the hooks' TestProfileIndex(), and their order counts: kNone and
// above means no test, and kStep to kSine is tested as a range.
enum TestProfile {
    kStep = 0,
    kProfiled = 1,
    kSine = 2,
    kXQ = 3,
    kNone = 4
};

// The controller's text up to its first NUL.
QString ProgramText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul >= 0 ? bytes.left(nul) : bytes);
}

// The label of "XQ #label" ends at its first character that is not a letter or a digit: a
// label line such as "#END;BG" must not carry the rest of the line into the command.
QString LabelName(const QString& label)
{
    // "END;BG" gives "END". A label that starts with any other character gives an empty name.
    int end = 0;
    while (end < label.size() && label.at(end).isLetterOrNumber())
        ++end;
    return label.left(end);
}

}  // namespace

TuningRun::TuningRun(TuningRunHooks& hooks, QObject* parent) : QObject(parent), m_hooks(hooks) {}

// The relay is cut here because QObject's own destructor would do it only after this class's
// members are gone.
TuningRun::~TuningRun()
{
    for (const QMetaObject::Connection& connection : m_relay)
        disconnect(connection);
    if (m_timerId) killTimer(m_timerId);
}

void TuningRun::Critical(const QString& caption, const QString& text)
{
    QMessageBox::critical(m_hooks.RunParent(), caption, text, QMessageBox::Ok);
}

// Send and the steps use m_client and m_worker without a test of their own. They rely on this
// check, made by BeginSession and at the start of each tick.
bool TuningRun::CanTalk() const
{
    return m_client && m_worker && m_client->IsConnected();
}

bool TuningRun::TransferBusy() const
{
    // The worker's thread may still be ending after FireProcessDone; a new job then is refused.
    return m_transferRunning || (m_worker && m_worker->isRunning());
}

TervoError TuningRun::Send(const QString& command, QByteArray& reply, int mode)
{
    reply.clear();
    return m_client->SendCommand(command.toLatin1(), reply, mode, kServerWaitMs);
}

void TuningRun::SendUnchecked(const QString& command)
{
    QByteArray reply;
    Send(command, reply);
}

bool TuningRun::SendChecked(const QString& command, QByteArray* replyOut, int mode)
{
    QByteArray reply;
    const TervoError result = Send(command, reply, mode);
    // Filled before the check, so the caller has the reply even when the command failed.
    if (replyOut) *replyOut = reply;
    return CheckCommandReply(m_hooks.RunParent(), m_client, result, command, reply);
}

// A failed query gives empty bytes, which the readers turn into 0. Callers therefore see a lost
// reply as 0: polling goes on, and StepFinish takes the axis as standing still.
QByteArray TuningRun::QueryReply(const QString& command)
{
    QByteArray reply;
    return Send(command, reply) < 0 ? QByteArray() : reply;
}

void TuningRun::BeginSession(const TunerProfileSetting& profile, CTervoClient* client,
                             CProcCommand* worker)
{
    // A run starts only from kArm with no run active. A second call acts as a stop of the present
    // run, and Reset() is what brings kArm back.
    if (m_state != kArm || IsActive()) {
        RequestStop();
        return;
    }
    // Stored before the test below, since CanTalk reads these members.
    m_client = client;
    m_worker = worker;
    m_profile = profile;
    m_state = kArm;
    if (!CanTalk()) {
        Critical(tr("Start Tuning"), tr("Please connect to a device"));
        RequestStop();
        return;
    }

    // Stop an earlier recording and free its arrays before asking for the space.
    SendUnchecked(QStringLiteral("RC0\r"));
    for (const char* array : kArrayNames)
        SendUnchecked(QStringLiteral("DA %1[]\r").arg(QLatin1String(array)));
    QByteArray reply;
    const TervoError result = Send(QStringLiteral("MG_DM\r"), reply);
    int space = result < 0 ? 0 : static_cast<int>(ReplyToDouble(reply));
    if (result < 0 || space < 1) {
        const int answer = QMessageBox::information(
            m_hooks.RunParent(), tr("Start Tuning"),
            tr("Unable to identify available array size:") + ErrorWithReply(result, reply),
            QMessageBox::Abort | QMessageBox::Ignore, QMessageBox::Abort);
        if (answer != QMessageBox::Ignore) {
            RequestStop();
            return;
        }
    }
    // One array per trace, each RecordCount long: 2000 records need 8000 elements. The product is
    // formed in 64 bits so that a large count cannot overflow.
    const qint64 required = qint64(kTraceCount) * m_profile.RecordCount;
    if (space < required) {
        QMessageBox::information(m_hooks.RunParent(), tr("Start Tuning"),
                                 QStringLiteral("Insufficient array spaces.  Require = %1 "
                                                "Available = %2")
                                     .arg(required)
                                     .arg(space),
                                 QMessageBox::Ok);
        RequestStop();
        return;
    }

    // When the hooks keep the traces, the old ones stay readable until StepUpload replaces them
    // one by one.
    if (!m_hooks.KeepsTracesAtStart()) {
        m_rp.clear();
        m_tp.clear();
        m_te.clear();
        m_tt.clear();
    }
    CVxrCompress compressor(kCompressLines, kCompressColumns, kCompressOption);
    compressor.maxLines = m_controller.maxProgLine;
    compressor.maxColumns = m_controller.maxProgCol;
    compressor.disabledByPreferences = false;
    m_worker->SetCompressor(compressor);

    m_stop = false;
    // From here on the run is driven by ticks. Every refusal above returns before the timer
    // starts, so RequestStop finishes those at once.
    m_timerId = startTimer(m_hooks.RunPeriodMs());
    m_hooks.SetCancelButtonEnabled(true);
}

// With the timer running this only sets the state, and a later tick does the finishing. Without a
// timer there is no tick to come, so the hooks are told directly.
void TuningRun::RequestStop()
{
    // Read before m_state is overwritten below. A step interrupted by its own message box sets
    // m_state again when it returns, which would lose the stop; the flag makes Tick apply it once
    // more. While the backup is being restored the flag is not set, so the step's own next state
    // holds.
    const bool restoring =
        m_state == kAfterRestore || (m_state == kWaitTransfer && m_nextOnSuccess == kAfterRestore);
    if (m_inStep && !restoring) m_stopDuringStep = true;
    m_state = kFinish;
    m_stop = true;
    if (!IsActive()) m_hooks.FinishTuning();
}

// Ends the ticks and lets go of the client and worker. The traces are kept, so GetTuningData still
// works afterwards; m_stop is cleared by the next BeginSession.
void TuningRun::Reset()
{
    m_state = kArm;
    m_client = nullptr;
    m_worker = nullptr;
    if (m_timerId) killTimer(m_timerId);
    m_timerId = 0;
    m_stopDuringStep = false;
}

// Only torque is scaled, and only in the caller's copy. m_tt keeps the raw counts, so repeated
// calls give the same values.
void TuningRun::GetTuningData(QList<qint32>& rp, QList<qint32>& tp, QList<qint32>& te,
                              QList<double>& tt) const
{
    rp = m_rp;
    tp = m_tp;
    te = m_te;
    tt.clear();
    tt.reserve(m_tt.size());
    for (qint32 torque : m_tt)
        tt.append(torque / kTorqueCountsPerVolt);
}

void TuningRun::OnAsyncOpStart()
{
    emit FireProgressRange(1, 0);
    emit FireProgressValue(0);
    emit FireProgressVisible(true);
    // Drops the connections of the transfer before, or each signal would arrive twice.
    for (const QMetaObject::Connection& connection : m_relay)
        disconnect(connection);
    m_relay.clear();
    if (m_worker) {
        m_relay << connect(m_worker, &CProcCommand::FireSetTotalSize, this,
                           &TuningRun::FireProgressMaxRange)
                << connect(m_worker, &CProcCommand::FireDataSent, this,
                           &TuningRun::FireProgressValue)
                << connect(m_worker, &CProcCommand::FireProcessDone, this,
                           &TuningRun::OnAsyncOpEnd);
    }
    if (m_client)
        m_relay << connect(m_client, &CTervoClient::FireDataReceived, this,
                           &TuningRun::FireProgressValue);
    // Callers run this before they start the worker. Set later, the flag could overwrite the end
    // of a very short transfer and stay true.
    m_transferRunning = true;
    m_transferResult = 0;
    m_transferText.clear();
}

// Copies the worker's outcome before the relay is cut; StepWaitTransfer reads the copy at a later
// tick.
void TuningRun::OnAsyncOpEnd()
{
    // Reset() clears both pointers but leaves the relay connected, so the signal can still arrive
    // after it.
    if (m_client && m_worker) {
        m_transferResult = m_worker->ResultCode();
        m_transferText = m_worker->ResultText();
    }
    EndProgressRelay();
}

// Also the way out when the worker refuses to start: no end signal will come then, and with
// m_transferRunning left true StepFinish would wait forever.
void TuningRun::EndProgressRelay()
{
    emit FireProgressVisible(false);
    for (const QMetaObject::Connection& connection : m_relay)
        disconnect(connection);
    m_relay.clear();
    m_transferRunning = false;
}

void TuningRun::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    Tick();
}

void TuningRun::Tick()
{
    // A message box inside a step runs its own event loop, in which the timer goes on firing.
    // Those ticks are dropped here so that steps never nest.
    if (m_inStep) return;
    if (!CanTalk()) {
        // Nothing can be sent any more: the axis and the program stay as they are.
        m_state = kFinish;
        m_stop = true;
        m_hooks.FinishTuning();
        return;
    }
    m_inStep = true;
    m_stopDuringStep = false;
    ExecuteStep(m_hooks.AxisLetter());
    m_inStep = false;
    // Done after the step, because the step may have set its own next state over the stop. If the
    // timer is gone by now, the run has ended and the state is left alone.
    if (m_stopDuringStep && IsActive()) {
        m_stopDuringStep = false;
        m_state = kFinish;
        m_stop = true;
    }
}

// Runs one step per tick. A step that returns without changing m_state is run again at the next
// tick, which is how the waiting states wait.
void TuningRun::ExecuteStep(const QString& axis)
{
    switch (m_state) {
    case kArm:
        StepArm();
        break;
    case kWaitTransfer:
        StepWaitTransfer();
        break;
    case kBackup:
        StepBackup(axis);
        break;
    case kTuningProgram:
        StepTuningProgram();
        break;
    case kStartTuning:
        StepStartTuning();
        break;
    case kPollResult:
        StepPollResult(axis);
        break;
    case kArrays:
        StepArrays(axis);
        break;
    case kMotionProgram:
        StepMotionProgram();
        break;
    case kRecord:
        StepRecord(axis);
        break;
    case kWaitRecord:
        StepWaitRecord();
        break;
    case kUpload:
        StepUpload();
        break;
    case kCleanUp:
        StepCleanUp();
        break;
    case kToFinish:
        m_state = kFinish;
        break;
    case kFinish:
        StepFinish(axis);
        break;
    case kAfterRestore:
        StepAfterRestore();
        break;
    default:
        m_hooks.FinishTuning();
        break;
    }
}

void TuningRun::StepArm()
{
    // Stays in kArm for as long as the tune button is enabled. Cancel goes off for the backup and
    // comes back in StepStartTuning or StepRecord.
    if (!m_hooks.IsTuneButtonEnabled()) {
        m_hooks.SetCancelButtonEnabled(false);
        m_state = kBackup;
    }
    m_error = false;
    m_backupPending = false;
}

void TuningRun::StepWaitTransfer()
{
    if (TransferBusy()) return;
    // The result is the copy saved by OnAsyncOpEnd. Both targets were set by StartDownload and
    // fall back to kFinish once used, so an old target is not followed by mistake.
    if (m_transferResult < 0) {
        Critical(m_transferTitle, ErrorWithReply(m_transferResult, m_transferText.toLatin1()));
        m_state = m_nextOnFailure;
    } else {
        m_state = m_nextOnSuccess;
    }
    m_transferResult = 0;
    m_transferText.clear();
    m_nextOnSuccess = kFinish;
    m_nextOnFailure = kFinish;
    m_transferTitle.clear();
}

// Runs over several ticks: the first starts the upload and stays in kBackup, later ones wait for
// the worker, and the last takes its data. Without m_restore it goes straight on to the axis.
void TuningRun::StepBackup(const QString& axis)
{
    m_backup.clear();
    const QString caption = tr("Backing Up Current Program");
    if (m_backupPending) {
        // Waits for the thread itself to end, not just for its done signal, before reading the
        // uploaded data.
        if (m_worker->isRunning()) return;
        const TervoError code = m_worker->ResultCode();
        m_backup = m_worker->UploadedData();
        if (code < 0) {
            Critical(caption, ErrorWithReply(code, QByteArray()));
            // StepFinish restores any backup that is not empty, so the data of a failed upload
            // must not stay here.
            m_backup.clear();
            EndProgressRelay();
            m_state = kFinish;
            return;
        }
    } else if (m_restore) {
        m_backupPending = true;
        emit FireProgressInfo(tr("Backing current program"));
        OnAsyncOpStart();
        emit FireProgressRange(1, 0);
        if (m_worker->StartProgramUpload(m_client, QString())) return;
        Critical(caption, ErrorWithReply(m_worker->ResultCode(), QByteArray()));
        m_backup.clear();
        EndProgressRelay();
        m_state = kFinish;
        return;
    }
    PrepareAxis(axis);
}

// The && chains stop at the first refusal, so the later commands are not sent and one box is
// shown. For axis "A" the three are "ST", "MG_MOA" and "SHA".
void TuningRun::PrepareAxis(const QString& axis)
{
    const QString stop = QStringLiteral("ST\r");
    const QString motorQuery = QStringLiteral("MG_MO%1\r").arg(axis);
    const QString servoHere = QStringLiteral("SH%1\r").arg(axis);
    if (m_hooks.RunsTuningProgram()) {
        const bool ok = SendChecked(stop) && SendChecked(motorQuery) && SendChecked(servoHere);
        m_state = ok ? kTuningProgram : kFinish;
    } else {
        const bool ok = SendChecked(motorQuery) && SendChecked(stop) && SendChecked(servoHere);
        m_state = ok ? kArrays : kFinish;
    }
}

QString TuningRun::DownloadRefusalText() const
{
    const QString text = m_worker->ResultText();
    if (!text.isEmpty()) return QStringLiteral("%1 (%2)").arg(text).arg(m_worker->ResultCode());
    return tr("Unable to start program download process");
}

// On success the run waits in kWaitTransfer and then goes to one of the two given states. On a
// refusal m_state is still kWaitTransfer, so the caller must call EndProgressRelay and set the
// next state itself.
bool TuningRun::StartDownload(const QByteArray& program, const QString& title, int nextOnSuccess,
                              int nextOnFailure)
{
    OnAsyncOpStart();
    m_state = kWaitTransfer;
    m_nextOnSuccess = nextOnSuccess;
    m_nextOnFailure = nextOnFailure;
    m_transferTitle = title;
    const bool started =
        m_worker->StartProgramDownload(m_client, static_cast<quint8>(m_controller.flag & 0xFF),
                                       m_controller.maxAxis, program, title, false);
    if (!started) {
        // No transfer to wait for: the caller decides the next state.
        m_nextOnSuccess = kFinish;
        m_nextOnFailure = kFinish;
    }
    return started;
}

void TuningRun::StepTuningProgram()
{
    const QString program = m_hooks.BuildTuningProgram(m_profile);
    emit FireDebugTuneProgram(program);
    const QString title = tr("Downloading Tuning Program");
    if (program.isEmpty()) {
        Critical(title, tr("Empty tuning program"));
        m_state = kToFinish;
        return;
    }
    emit FireProgressInfo(tr("Downloading tuning program"));
    if (StartDownload(program.toLatin1(), title, kStartTuning, kFinish)) return;
    EndProgressRelay();
    Critical(title, DownloadRefusalText());
    m_state = kFinish;
}

void TuningRun::StepStartTuning()
{
    m_hooks.SetCancelButtonEnabled(true);
    // StepPollResult takes any value but 0 in REZZ as the end of tuning. It must be zeroed before
    // XQ, or a value left by an earlier run would end the polling at once.
    const QString reset = QStringLiteral("REZZ=0\r");
    if (m_hooks.ChecksResultReset()) {
        if (!SendChecked(reset)) {
            m_state = kToFinish;
            return;
        }
    } else {
        SendUnchecked(reset);
    }
    m_state = SendChecked(QStringLiteral("XQ\r")) ? kPollResult : kToFinish;
}

void TuningRun::StepPollResult(const QString& axis)
{
    // The result is read before the gains, so in the tick that sees the end, the gains shown were
    // read after the program reported it.
    const quint32 result = ReplyToUInt(QueryReply(QStringLiteral("REZZ=\r")));
    const double kd = ReplyToDouble(QueryReply(QStringLiteral("KD%1=?\r").arg(axis)));
    const double kp = ReplyToDouble(QueryReply(QStringLiteral("KP%1=?\r").arg(axis)));
    const double ki = ReplyToDouble(QueryReply(QStringLiteral("KI%1=?\r").arg(axis)));
    m_hooks.ShowPolledResults(kd, kp, ki,
                              [this](const QString& command) { return QueryReply(command); });
    // 0 means the tuning program is still at work; the state stays and the next tick asks again.
    if (result == 0) return;

    if (!SendChecked(QStringLiteral("ST\r"))) {
        m_state = kToFinish;
        return;
    }
    // The tuning program's own clean-up; a failure is shown and changes nothing else.
    SendChecked(QStringLiteral("XQ#clean\r"));
    const QString caption = tr("Tuning Result");
    switch (result) {
    case 1:
        // Result 1 is success. With a test profile index of 4 or more there is no test to run, and
        // the session ends here.
        m_state = m_hooks.TestProfileIndex() >= kNone ? kToFinish : kArrays;
        return;
    case 2:
        if (m_hooks.KnowsOutOfRangeResult()) {
            Critical(caption,
                     tr("Desired crossover frequency has resulted in a number out of range"));
            break;
        }
        Critical(caption, QStringLiteral("Invalid result code: %1").arg(result));
        break;
    case 3:
        Critical(caption, tr("No motion from the axis"));
        break;
    default:
        Critical(caption, QStringLiteral("Invalid result code: %1").arg(result));
        break;
    }
    // Makes StepFinish switch the motor off instead of holding position.
    m_error = true;
    m_state = kToFinish;
}

void TuningRun::StepArrays(const QString& axis)
{
    if (!m_hooks.RunsTuningProgram()) {
        // Nothing has freed the arrays of an earlier recording yet.
        SendUnchecked(QStringLiteral("RC0\r"));
        for (const char* array : kArrayNames)
            SendUnchecked(QStringLiteral("DA %1[]\r").arg(QLatin1String(array)));
    }
    // StepRecord names these arrays in its RA command, so all of them must exist by then. With a
    // RecordCount of 1000 the first command is "DM A_[1000]".
    for (const char* array : kArrayNames) {
        if (!SendChecked(QStringLiteral("DM %1[%2]\r")
                             .arg(QLatin1String(array))
                             .arg(m_profile.RecordCount))) {
            m_state = kToFinish;
            return;
        }
    }
    m_state = SendChecked(QStringLiteral("DP%1=0\r").arg(axis)) ? kMotionProgram : kToFinish;
}

void TuningRun::StepMotionProgram()
{
    // Only the axis is filled in. The gain ranges and pulse figures stay 0, so a test program gets
    // its figures from the profile.
    TuningProgramParameters parameters;
    parameters.Axis = m_hooks.AxisLetter();
    QString program;
    switch (m_hooks.TestProfileIndex()) {
    case kStep:
        program = TuningProgramBuilder::BuildStepResponse(parameters, m_profile);
        break;
    case kProfiled:
        program = TuningProgramBuilder::BuildProfileResponse(parameters, m_profile);
        break;
    case kSine:
        program = TuningProgramBuilder::BuildSineResponse(parameters, m_profile);
        break;
    case kXQ:
        if (!m_profile.XQFile.isEmpty()) {
            program = TuningProgramBuilder::BuildXQProgram(parameters, m_profile);
        } else if (!m_hooks.RunsTuningProgram()) {
            // No tuning program replaced the user's: it is still in the controller.
            emit FireDebugMotionProgram(ProgramText(m_backup));
            m_state = kRecord;
            return;
        } else {
            // The tuning program has overwritten the user's program, so the backup is sent again
            // to be run. Without a backup this is empty and the run ends below.
            program = ProgramText(m_backup);
        }
        break;
    default:
        break;
    }
    // Reached with no test chosen, an unreadable file or an empty backup. The run ends without a
    // message.
    if (program.isEmpty()) {
        m_state = kToFinish;
        return;
    }
    emit FireDebugMotionProgram(program);
    emit FireProgressInfo(tr("Downloading motion program"));
    // Off for the length of the download; StepRecord turns it on again.
    m_hooks.SetCancelButtonEnabled(false);
    const QString title = m_hooks.MotionTransferTitle();
    if (StartDownload(program.toLatin1(), title, kRecord, kFinish)) return;
    EndProgressRelay();
    Critical(title, tr("Unable to start program download process"));
    m_state = kFinish;
}

void TuningRun::StepRecord(const QString& axis)
{
    m_hooks.SetCancelButtonEnabled(true);
    const QString label = LabelName(m_profile.XQLabel);
    const QString start = m_hooks.TestProfileIndex() == kXQ && !m_profile.XQLabel.isEmpty()
                              ? QStringLiteral("XQ #%1\r").arg(label)
                              : QStringLiteral("XQ\r");
    // RD lists its sources in the order of the arrays in RA, which StepUpload relies on. RC comes
    // before XQ so that the recording already runs when the motion starts.
    const bool ok =
        SendChecked(QStringLiteral("RA A_[],B_[],C_[],D_[]\r")) &&
        SendChecked(QStringLiteral("RD _RP%1,_TP%1,_TE%1,_TT%1\r").arg(axis)) &&
        SendChecked(
            QStringLiteral("RC %1,%2\r").arg(m_profile.RCRate).arg(m_profile.RecordCount)) &&
        SendChecked(start);
    m_state = ok ? kWaitRecord : kToFinish;
}

void TuningRun::StepWaitRecord()
{
    QByteArray reply;
    if (!SendChecked(QStringLiteral("RC?\r"), &reply)) {
        m_state = kToFinish;
        return;
    }
    const quint32 recording = ReplyToUInt(reply);
    // Only checked for failure; its value is not used. The first query alone decides whether the
    // recording has ended.
    if (!SendChecked(QStringLiteral("MG_RD\r"))) {
        m_state = kToFinish;
        return;
    }
    // Any other value leaves the state as it is, so both queries are sent again at the next tick.
    if (recording == 0) m_state = kUpload;
}

void TuningRun::StepUpload()
{
    // In the order of kArrayNames: the array at index i fills the trace at index i.
    QList<qint32>* traces[] = {&m_rp, &m_tp, &m_te, &m_tt};
    for (int i = 0; i < kTraceCount; ++i) {
        QByteArray reply;
        if (!SendChecked(QStringLiteral("QU %1[]\r").arg(QLatin1String(kArrayNames[i])), &reply,
                         CTervoClient::MODE_DELAY_CHECK)) {
            m_state = kToFinish;
            return;
        }
        *traces[i] = ParseArrayReply(reply);
    }
    // Sent only when every trace has arrived. A failed upload returns above, with the traces
    // before it already replaced.
    emit FireNewDataReady();
    m_state = kCleanUp;
}

// Sent unchecked: the data is already here, and a refused command should not bring up a box.
void TuningRun::StepCleanUp()
{
    SendUnchecked(QStringLiteral("ST\r"));
    SendUnchecked(QStringLiteral("RC0\r"));
    for (const char* array : kArrayNames)
        SendUnchecked(QStringLiteral("DA %1[]\r").arg(QLatin1String(array)));
    m_state = kToFinish;
}

void TuningRun::StepFinish(const QString& axis)
{
    // The finish needs the connection to itself: a transfer still running ends first.
    if (TransferBusy()) return;
    m_hooks.SetCancelButtonEnabled(false);
    SendUnchecked(QStringLiteral("ST\r"));
    // While the axis still moves the step ends here and repeats at the next tick, stop command
    // included. The motor is therefore not switched off in the middle of a move.
    if (ReplyToUInt(QueryReply(QStringLiteral("MG_BG%1\r").arg(axis))) != 0) return;

    // A stopped or failed run leaves the motor off (MO); a good one leaves it holding position
    // (SH).
    const bool motorOff = m_stop || m_error;
    SendUnchecked((motorOff ? QStringLiteral("MO%1\r") : QStringLiteral("SH%1\r")).arg(axis));
    const int profile = m_hooks.TestProfileIndex();
    // After a user's XQ program (3) or no test (4), this is sent only when the run was stopped.
    if (m_stop || (profile >= kStep && profile <= kSine))
        SendUnchecked(QStringLiteral("XQ#clean\r"));

    if (m_restore && !m_backup.isEmpty()) {
        emit FireProgressInfo(tr("Restoring original program"));
        const QString title = tr("Restoring Original Program");
        // Both targets are the same, so a failed restore is reported by StepWaitTransfer and the
        // run still ends.
        if (StartDownload(m_backup, title, kAfterRestore, kAfterRestore)) return;
        EndProgressRelay();
        Critical(title, DownloadRefusalText());
        m_state = kAfterRestore;
        return;
    }
    StepAfterRestore();
}

void TuningRun::StepAfterRestore()
{
    m_backup.clear();
    // The timer is not stopped here; Reset() does that. Until then the state stays and further
    // ticks would come.
    m_hooks.FinishTuning();
}
