/*
 * Checks a firmware image file and sends an image to the controller block by block over the
 * worker's client channel. RunDownload takes the bytes from the worker, sends the first block as a
 * request that waits for a reply, and lets SendBlocks pace the rest by the write counts in the
 * incoming statuses. WaitForCompletion and CollectAnswer follow only while nothing has failed. The
 * outcome travels in the worker's result code: a negative value skips the later stages and selects
 * the closing message.
 */
#include "client/transfer/FirmwareTransfer.h"

#include <QBuffer>
#include <QFile>

#include <utility>

#include "common/FirmwareImage.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/transfer/CProcCommand.h"
#include "client/transfer/ProgramTransfer.h"

namespace {

// One block of the image per request: the size of one controller write.
const int kBlockSize = 450;
// The first block waits while the service resets the controller into its update mode.
const int kSetupTimeoutMs = 25000;
const int kServerWaitMs = 500;
// The next block leaves as soon as the statuses report the last one written.
const int kBlockPollMs = 1;
// Once there is nothing more to send, a slower poll than the one between blocks is enough.
const int kCompletionPollMs = 50;
// The service's clean-up after an image can take 20 s before it answers.
const int kAnswerLimitMs = 30000;
// A text image is one whose first bytes are all printable.
const int kKindProbeBytes = 10;
const char kFirstPrintable = 0x20;
const char kLastPrintable = 0x7E;

// Bytes from 0x80 up fail the test whether char is signed or not: they are either negative, and so
// below the first limit, or above the last. A line end within the first ten bytes also makes the
// image count as binary.
bool IsTextImage(const QByteArray& data)
{
    for (int i = 0; i < data.size() && i < kKindProbeBytes; ++i)
        if (data.at(i) < kFirstPrintable || data.at(i) > kLastPrintable) return false;
    return true;
}

}  // namespace

// `image` and `size` are written only on success. They can differ: `image` receives the whole
// file, while `size` may stop short of its end for a text image.
bool FirmwareTransfer::ReadImageFile(CProcCommand& worker, const QString& path, QByteArray& image,
                                     int& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    file.close();
    if (CProcCommand::UpToNul(data).trimmed().isEmpty()) {
        emit worker.FireUpdateStatus(QStringLiteral("No firmware in file"));
        return false;
    }
    tervo::FirmwareHeader header;
    std::string reason;
    if (!tervo::CheckFirmwareFile(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                  static_cast<std::size_t>(data.size()), header, reason)) {
        worker.Fail(tervo::ERR_INVALID_ARGUMENT,
                    QStringLiteral("Firmware file is not a valid image: ") +
                        QString::fromStdString(reason),
                    false);
        return false;
    }
    size = data.size();
    // Whatever follows the last line end is left out of the count: a last CR LF at index 898 gives
    // a size of 900.
    if (IsTextImage(data)) size = data.lastIndexOf("\r\n") + 2;  // the check above found a CR LF
    image = data;
    return true;
}

void FirmwareTransfer::RunDownload()
{
    const QString path = m_worker.m_fileName;
    // The bytes the starter read and checked; the file is not read again.
    QBuffer image;
    // The exchange leaves the worker's copy empty, so the image has to be supplied anew before
    // another run; without it the run ends at the empty-file message below.
    image.setData(std::exchange(m_worker.m_firmwareImage, QByteArray()));
    if (!image.open(QIODevice::ReadOnly)) {
        FailWithText(tervo::ERR_SERVER_FAILURE,
                     QStringLiteral("Failed to open firmware file ") + path);
        return;
    }
    m_worker.ConnectStatusEvents();
    emit m_worker.FireUpdateStatus(QStringLiteral("Downloading ") + path +
                                   QStringLiteral(" to controller"));
    m_worker.BeginBufferReport();
    m_worker.SetResultCode(0);
    emit m_worker.FireDataSent(0);

    // This check comes before the channel is held, so its exit only has to disconnect the status
    // events. Exits after HoldChannel must release the channel as well.
    const QByteArray first = image.read(kBlockSize);
    if (first.isEmpty()) {
        FailWithText(tervo::ERR_INVALID_ARGUMENT, QStringLiteral("Empty firmware file"));
        m_worker.DisconnectStatusEvents();
        return;
    }
    m_worker.ResetStatus();
    m_worker.HoldChannel();
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError setUp = m_worker.Client()->Channel().Transact(
        tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_FIRMWARE, first, replyMode, reply,
        m_worker.UpdateWait(), kSetupTimeoutMs);
    // Whatever negative code comes back, the failure is reported as a missing reply.
    if (setUp < 0) {
        FailWithText(kErrorNoReplyInTime,
                     QStringLiteral("Failed to contact device for firmware download setup"));
        m_worker.DisconnectStatusEvents();
        m_worker.ReleaseChannel();
        return;
    }
    // The first block is already counted here, so SendBlocks starts with one block outstanding and
    // waits for it to be written.
    int bytesSent = first.size();
    if (SendBlocks(image, bytesSent) && m_worker.ResultCode() >= 0) {
        emit m_worker.FireUpdateStatus(QStringLiteral("Waiting for download to complete..."));
        WaitForCompletion(bytesSent);
    }
    // From here on success, failure and cancellation share one path. The empty request in normal
    // mode goes out in all three cases, and its result is not looked at.
    m_worker.DisconnectStatusEvents();
    m_worker.Client()->Channel().Send(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_NORMAL,
                                      QByteArray(), kServerWaitMs);
    m_worker.ReleaseChannel();
    // A cancellation replaces whatever code the transfer left. It has to be set before the next
    // test, which decides whether an answer is collected.
    if (m_worker.IsCancelled()) m_worker.SetResultCode(tervo::ERR_CANCELLED);
    if (m_worker.ResultCode() >= 0) CollectAnswer();
    // Read again at this point because collecting the answer can still turn a finished transfer
    // into a failure.
    const TervoError code = m_worker.ResultCode();
    if (code < 0)
        emit m_worker.FireUpdateStatus(QStringLiteral("Download failed: ") +
                                       ErrorWithSpacedCode(code));
    else
        emit m_worker.FireUpdateStatus(QStringLiteral("Firmware downloaded successfully"));
}

bool FirmwareTransfer::SendBlocks(QIODevice& image, int& bytesSent)
{
    quint32 lastActedOn = 0;
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            emit m_worker.FireDataSent(static_cast<int>(status.bytesWritten));
            // Any result other than 0 counts as a failure here, positive values included.
            if (status.result != 0) {
                FailWithStatus(status.result, status.bytesWritten);
                return CProcCommand::Turn::Failed();
            }
            // The count starts at 0, so statuses that arrive before anything has been written send
            // nothing, and a repeated count is not acted on twice.
            if (status.bytesWritten != lastActedOn) {
                lastActedOn = status.bytesWritten;
                // One block when everything sent has been written, none while one is outstanding.
                const int blocks =
                    (static_cast<int>(status.bytesWritten) - bytesSent + kBlockSize) / kBlockSize;
                for (int i = 0; i < blocks; ++i) {
                    const QByteArray block = image.read(kBlockSize);
                    // The image is used up, and this point is reached only when the blocks sent so
                    // far have been reported as written.
                    if (block.isEmpty()) return CProcCommand::Turn::Done();
                    const TervoError sent = m_worker.Client()->Channel().Send(
                        tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_FIRMWARE, block,
                        m_worker.UpdateWait());
                    if (sent < 0) {
                        const QString text = QStringLiteral("Firmware download failed due to ") +
                                             ErrorWithCode(sent);
                        m_worker.Fail(sent, text, false);
                        m_worker.SetResultText(text + QLatin1Char('\n'));
                        return CProcCommand::Turn::Failed();
                    }
                    bytesSent += block.size();
                }
            }
            return CProcCommand::Turn::Wait(status.requestsHandled + 1, kBlockPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

// The caller ignores the return value; a failure or time-out reaches it through the worker's
// result code.
bool FirmwareTransfer::WaitForCompletion(int bytesSent)
{
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            m_worker.ReportQueue(status);
            emit m_worker.FireDataSent(static_cast<int>(status.bytesWritten));
            if (status.result != 0) {
                FailWithStatus(status.result, status.bytesWritten);
                return CProcCommand::Turn::Failed();
            }
            if (status.bytesWritten >= static_cast<quint32>(bytesSent))
                return CProcCommand::Turn::Done();
            return CProcCommand::Turn::Wait(status.requestsHandled + 1, kCompletionPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

void FirmwareTransfer::ReportStatusTimeOut()
{
    FailWithText(kErrorNoReplyInTime, QStringLiteral("Failed to retrieve download status"));
}

void FirmwareTransfer::CollectAnswer()
{
    // The callback sees one reply at a time: false keeps the collection going, true ends it. An
    // answer may come in several parts, whose text is gathered in the worker's result text.
    const CProcCommand::Collect collected =
        m_worker.CollectAnswer(kAnswerLimitMs, [this](const CProcCommand::TakenReply& reply) {
            const QByteArray data = CProcCommand::UpToNul(reply.data);
            if (reply.taken == 0 || reply.taken == tervo::MORE_DATA) {
                // Once a negative result is stored, later parts do not overwrite it.
                if (m_worker.ResultCode() >= 0) m_worker.SetResultCode(reply.result);
                m_worker.AppendResultText(QString::fromLatin1(data));
                // The answer is complete only when nothing more is announced and the reply's mode
                // is normal or 0; otherwise the text stays as gathered so far.
                if (reply.taken != 0 || (reply.ioMode != tervo::IO_NORMAL && reply.ioMode != 0))
                    return false;
                // The raw text is kept because the search for '?' below has to see the answer as
                // it was before CleanReply.
                const QString answer = m_worker.ResultText();
                m_worker.SetResultText(CleanReply(answer.toLatin1(), true, false));
                // The controller refused the image: that is no success, whatever the service says.
                if (answer.contains(QLatin1Char('?')))
                    m_worker.SetResultCode(tervo::ERR_CANCELLED);
                else if (m_worker.ResultCode() > 0)
                    m_worker.SetResultCode(0);
                return true;
            }
            if (reply.taken == tervo::ERR_NO_RESPONSE) return false;  // nothing there yet
            // The reply's own negative result takes precedence over the code from taking it. Of
            // the errors that get here, only a closed server ends the collection; after others it
            // goes on until an answer, the time limit or a cancellation.
            m_worker.SetResultCode(reply.result < 0 ? reply.result : reply.taken);
            if (!data.isEmpty())
                m_worker.AppendResultText(QStringLiteral("ReplyData[") + QString::fromLatin1(data) +
                                          QLatin1Char(']'));
            return reply.taken == tervo::ERR_SERVER_CLOSED;
        });
    if (collected == CProcCommand::Collect::TimedOut)
        FailWithText(
            kErrorNoReplyInTime,
            QStringLiteral("Timed out waiting for the controller's answer to the end of download"));
    else if (collected == CProcCommand::Collect::Cancelled)
        m_worker.SetResultCode(tervo::ERR_CANCELLED);
}

// The offset is the number of bytes reported as written, so the fault lies at or before it rather
// than exactly there.
void FirmwareTransfer::FailWithStatus(int code, quint32 offset)
{
    const QString text = QStringLiteral("Firmware download failed at/before offset ") +
                         QString::number(offset) + QStringLiteral(" due to ") +
                         ErrorWithCode(static_cast<TervoError>(code));
    m_worker.Fail(static_cast<TervoError>(code), text, false);
    m_worker.SetResultText(text + QLatin1Char('\n'));
}

// Takes a plain int so that the protocol's codes and the suite's own ones can both be passed; the
// cast brings them to the type Fail is given.
void FirmwareTransfer::FailWithText(int code, const QString& text)
{
    m_worker.Fail(static_cast<TervoError>(code), text, true);
}
