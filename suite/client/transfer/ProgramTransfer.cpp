#include "client/transfer/ProgramTransfer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/transfer/CProcCommand.h"

namespace {

const QByteArray kStopCommand("ST\r");
const QByteArray kOpenDownload("DL\r");
const QByteArray kEndDownload("\\");
const QByteArray kAbortDownload("\\\r\r");
const QByteArray kClearAfterFailure("\r\r");
const QString kLastDownloadFile = QStringLiteral("lastDl.tmp");
// An axis still moves, so a download is not allowed.
const TervoError kErrorAxisMoving = -610;
// Model whose axes must stand still during a download.
const quint8 kModelCheckingMotion = 0x24;
const int kServerWaitMs = 500;
const int kOpenDownloadTimeoutMs = 5000;
const int kEndDownloadWaitMs = 15000;
// Program lines sent beyond what the service reports handled.
const int kLinesAhead = 20;
// Between statuses the stream sleeps until this many places of the window are free (fewer at
// the end) and sends them together; the service still holds the rest of the window meanwhile.
const int kLinesBatch = 10;
// The streaming loop looks at the statuses at least this often, the completion wait this often.
const int kStreamPollMs = 10;
const int kCompletionPollMs = 50;
// The controller answers the end of a download well within this.
const int kAnswerLimitMs = 20000;
// Progress of writing the upload file is reported per piece of this size.
const int kFileWritePiece = 4096;

QString Latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

}  // namespace

QString ErrorWithCode(TervoError code)
{
    return ErrorText(code) + QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
}

QString ErrorWithSpacedCode(TervoError code)
{
    return ErrorText(code) + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')');
}

bool ProgramTransfer::CheckBeforeDownload(CProcCommand& worker, CTervoClient& client,
                                          quint8 modelId, int axisCount)
{
    QByteArray reply;
    const TervoError stopped =
        client.SendCommand(kStopCommand, reply, CTervoClient::MODE_DELAY_CHECK, kServerWaitMs);
    if (stopped < 0 || reply.contains('?')) {
        worker.Fail(stopped < 0 ? stopped : TervoError(0),
                    QStringLiteral("Unable to stop program: ") + ErrorWithReply(stopped, reply),
                    true);
        return false;
    }
    if (modelId != kModelCheckingMotion) return true;
    for (int axis = 0; axis < axisCount; ++axis) {
        const char letter = static_cast<char>('A' + axis);
        reply.clear();
        const TervoError asked = client.SendCommand(QByteArray("MG_BG") + letter + '\r', reply,
                                                    CTervoClient::MODE_NORMAL, kServerWaitMs);
        // A reply that is no number reads as 0; a failed question counts as moving.
        const int moving = static_cast<int>(CleanReply(reply, true, false).toDouble());
        if (asked < 0 || moving != 0) {
            worker.Fail(kErrorAxisMoving,
                        QStringLiteral("Download not valid while Axis ") + QLatin1Char(letter) +
                            QStringLiteral(" is still moving"),
                        true);
            return false;
        }
    }
    return true;
}

void ProgramTransfer::RunUpload()
{
    const QString fileName = m_worker.m_fileName;
    emit m_worker.FireUpdateStatus(QStringLiteral("Uploading to ") + fileName);
    emit m_worker.FireSetTotalSize(0);
    m_worker.BeginBufferReport();

    QByteArray reply;
    const TervoError result = m_worker.Client()->UploadProgram(reply, kServerWaitMs);
    m_worker.SetResultCode(result);
    if (result < 0) {
        emit m_worker.FireUpdateStatus(QStringLiteral("Program upload failed due to ") +
                                       ErrorWithCode(result));
        return;
    }
    m_worker.SetUploadedData(reply);
    m_worker.SetResultCode(0);
    const QByteArray trimmed = CProcCommand::UpToNul(reply).trimmed();
    if (trimmed.isEmpty()) {
        emit m_worker.FireUpdateStatus(QStringLiteral("No program stored in controller"));
        return;
    }
    const QByteArray text = trimmed + '\n';
    if (fileName.isEmpty()) {
        m_worker.SetResultText(Latin1(text));
    } else {
        emit m_worker.FireUpdateStatus(QStringLiteral("Saving program file"));
        if (!WriteUploadFile(text)) return;
    }
    emit m_worker.FireUpdateStatus(QStringLiteral("Program uploaded"));
}

// Program files keep the controller tools' CR LF line ends.
bool ProgramTransfer::WriteUploadFile(const QByteArray& text)
{
    QByteArray bytes = text;
    bytes.replace("\n", "\r\n");
    // The total and the progress both count the bytes written, CR LF as two.
    emit m_worker.FireSetTotalSize(bytes.size());
    emit m_worker.FireDataSent(0);
    QSaveFile file(m_worker.m_fileName);
    bool written = file.open(QIODevice::WriteOnly);
    for (int offset = 0; written && offset < bytes.size(); offset += kFileWritePiece) {
        const QByteArray piece = bytes.mid(offset, kFileWritePiece);
        written = file.write(piece) == piece.size();
        emit m_worker.FireDataSent(qMin(offset + piece.size(), bytes.size()));
    }
    if (written && file.commit()) return true;
    m_worker.Fail(tervo::ERR_SERVER_FAILURE,
                  QStringLiteral("Failed to write program file ") + m_worker.m_fileName, false);
    return false;
}

void ProgramTransfer::RunDownload()
{
    m_worker.SetResultCode(0);
    m_worker.SetResultText(QString());
    const QString name = m_worker.m_fileName;
    emit m_worker.FireUpdateStatus(QStringLiteral("Processing ") + name +
                                   QStringLiteral(" for compression"));

    CVxrCompress& compressor = m_worker.m_compressor;
    const QMetaObject::Connection messages = QObject::connect(
        &compressor, &CVxrCompress::FireErroMessage, &m_worker, &CProcCommand::OnCompressorMessage);
    const QStringList lines = compressor.Compress(Latin1(m_worker.m_programData));
    QObject::disconnect(messages);
    if (compressor.failed) {
        m_worker.SetResultCode(kErrorCompressFailed);
        emit m_worker.FireUpdateStatus(
            QStringLiteral("Program download stopped due to failed compression."));
        return;
    }
    WriteLastDownloadCopy(lines);

    m_worker.ConnectStatusEvents();
    emit m_worker.FireUpdateStatus(QStringLiteral("Downloading ") + name +
                                   QStringLiteral(" to controller"));
    m_worker.BeginBufferReport();
    int total = kOpenDownload.size();
    for (const QString& line : lines)
        total += line.size();
    emit m_worker.FireSetTotalSize(total);
    emit m_worker.FireDataSent(0);
    m_worker.ResetStatus();

    m_worker.HoldChannel();
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError opened = m_worker.Client()->Channel().Transact(
        tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_UPDATE, kOpenDownload, replyMode, reply,
        m_worker.UpdateWait(), kOpenDownloadTimeoutMs);
    m_worker.SetResultCode(opened);
    bool failed = opened < 0;
    if (failed)
        emit m_worker.FireUpdateStatus(QStringLiteral("Program download failed due to ") +
                                       ErrorWithSpacedCode(opened));
    // "DL" and the lines: the requests of the transfer.
    const int requests = 1 + lines.size();
    if (!failed) failed = !StreamLines(lines);
    emit m_worker.FireUpdateStatus(QStringLiteral("Waiting for download to complete..."));
    if (!failed) failed = !WaitForCompletion(total, requests);
    m_worker.DisconnectStatusEvents();
    FinishDownload(failed, requests);
}

void ProgramTransfer::WriteLastDownloadCopy(const QStringList& lines) const
{
    if (m_worker.m_tempDirectory.isEmpty()) return;
    QFile file(QDir(m_worker.m_tempDirectory).filePath(kLastDownloadFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const QString& line : lines)
        file.write(line.toLatin1());
}

bool ProgramTransfer::StreamLines(QStringList lines)
{
    int requestsSent = 1;  // "DL" is the first request of the transfer
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            emit m_worker.FireDataSent(static_cast<int>(status.bytesWritten));
            if (status.result != 0) {
                const QString text = QStringLiteral("Program download failed at/before line ") +
                                     QString::number(status.requestsHandled);
                m_worker.SetResultCode(status.result);
                m_worker.SetResultText(text + QLatin1Char('\n'));
                emit m_worker.FireUpdateStatus(text);
                return CProcCommand::Turn::Failed();
            }
            // The lines the window lets out go in one batch: one hand-over to the channel thread.
            QList<QByteArray> batch;
            while (!lines.isEmpty() &&
                   requestsSent + batch.size() < status.requestsHandled + kLinesAhead)
                batch << lines.takeFirst().toLatin1();
            if (!batch.isEmpty()) {
                const TervoError sent = m_worker.Client()->Channel().SendBatch(
                    tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_UPDATE, batch,
                    m_worker.UpdateWait());
                requestsSent += batch.size();
                if (sent < 0) {
                    m_worker.SetResultCode(sent);
                    emit m_worker.FireUpdateStatus(
                        QStringLiteral("Program download failed due to ") + ErrorWithCode(sent));
                    return CProcCommand::Turn::Failed();
                }
            }
            if (lines.isEmpty()) return CProcCommand::Turn::Done();
            // Sleep until a batch may leave: the service still holds the rest of the window.
            return CProcCommand::Turn::Wait(
                requestsSent - kLinesAhead + qMin(kLinesBatch, lines.size()), kStreamPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

bool ProgramTransfer::WaitForCompletion(int total, int requests)
{
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            m_worker.ReportQueue(status);
            emit m_worker.FireDataSent(static_cast<int>(status.bytesWritten));
            if (status.result != 0) {
                const QString text = QStringLiteral("Program download failed at/before line ") +
                                     QString::number(status.requestsHandled) +
                                     QStringLiteral(" due to ") + ErrorWithCode(status.result);
                m_worker.SetResultCode(status.result);
                m_worker.SetResultText(text + QLatin1Char('\n'));
                emit m_worker.FireUpdateStatus(text);
                return CProcCommand::Turn::Failed();
            }
            if (status.bytesWritten >= static_cast<quint32>(total))
                return CProcCommand::Turn::Done();
            return CProcCommand::Turn::Wait(requests, kCompletionPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

void ProgramTransfer::ReportStatusTimeOut()
{
    m_worker.SetResultCode(kErrorNoReplyInTime);
    emit m_worker.FireUpdateStatus(
        QStringLiteral("Io status event timed out during program download"));
}

CProcCommand::Collect ProgramTransfer::EndDownload(bool failed, QByteArray& answer)
{
    m_worker.Client()->Channel().Send(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_NORMAL,
                                      failed ? kAbortDownload : kEndDownload,
                                      failed ? kServerWaitMs : kEndDownloadWaitMs);
    TervoError result = 0;
    const CProcCommand::Collect collected =
        m_worker.CollectEndAnswer(kAnswerLimitMs, answer, result);
    if (m_worker.ResultCode() == 0) m_worker.SetResultCode(result);
    return collected;
}

void ProgramTransfer::FinishDownload(bool failed, int requests)
{
    const bool cancelled = m_worker.IsCancelled();
    QByteArray answer;
    CProcCommand::Collect collected = EndDownload(failed, answer);
    if (!failed && collected == CProcCommand::Collect::Done && answer.contains('?')) {
        // The controller refused a line, and the service saw its '?' only as the answer to the
        // end: the controller's own answer to the end is still on its way. The download failed
        // at the last line or before; it ends as every failed download does, which also takes
        // that late answer out of the way of the next command.
        const QString text = QStringLiteral("Program download failed at/before line ") +
                             QString::number(requests + 1) + QStringLiteral(" due to ") +
                             ErrorWithCode(tervo::ERR_CANCELLED);
        m_worker.SetResultCode(tervo::ERR_CANCELLED);
        m_worker.SetResultText(text + QLatin1Char('\n') + Latin1(answer));
        emit m_worker.FireUpdateStatus(text);
        failed = true;
        QByteArray ignored;
        collected = EndDownload(true, ignored);
    } else {
        m_worker.AppendResultText(Latin1(answer));
    }
    if (collected == CProcCommand::Collect::TimedOut) {
        m_worker.Fail(
            kErrorNoReplyInTime,
            QStringLiteral("Timed out waiting for the controller's answer to the end of download"),
            false);
        failed = true;
    }
    if (cancelled || collected == CProcCommand::Collect::Cancelled) {
        m_worker.SetResultCode(tervo::ERR_CANCELLED);
        failed = true;
    }
    if (failed || m_worker.ResultCode() < 0) {
        QByteArray ignored;
        m_worker.Client()->SendCommand(kClearAfterFailure, ignored, CTervoClient::MODE_DELAY,
                                       kServerWaitMs);
    }
    // Only now may other threads talk to the controller: every answer of the download is in.
    m_worker.ReleaseChannel();
    const TervoError code = m_worker.ResultCode();
    emit m_worker.FireUpdateStatus(QStringLiteral("Download to complete with info: ") +
                                   ErrorWithCode(code) + QStringLiteral(" Reply: ") +
                                   m_worker.ResultText());
}
