/*
 * Moves arrays between the controller and a table file on behalf of m_worker, which owns the
 * client, the result code and the progress signals. An upload lists the arrays, reads them one by
 * one and writes the file at the end. A download opens an array with "QD", streams its values in
 * chunks while following the service's status reports, then closes it with a backslash and judges
 * the answer. The channel is held from before "QD" until that answer has been collected, and both
 * ways out of DownloadArray release it. CheckArrays stands apart and uses no worker state.
 */
#include "client/transfer/ArrayTransfer.h"

#include <QSaveFile>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/transfer/ArrayList.h"
#include "client/transfer/ArrayTable.h"
#include "client/transfer/CProcCommand.h"
#include "client/transfer/ProgramTransfer.h"

namespace {

const QByteArray kListArrays("LA\r");
// A single backslash, sent without a CR, unlike the "LA" and "QD" commands.
const QByteArray kEndArray("\\");
const int kServerWaitMs = 500;
const int kTransactTimeoutMs = 5000;
const int kEndArrayWaitMs = 15000;
// A chunk of values stays under the size of one controller write.
const int kChunkLimit = 450;
// Chunks sent beyond what the service reports handled.
const int kChunksAhead = 10;
// The controller needs a moment after "QD" before it takes values.
const int kOpenPauseMs = 150;
// The two poll times go to FollowStatuses inside Turn::Wait: the short one while chunks remain to
// be sent, the longer one when just the completion is awaited.
const int kStreamPollMs = 10;
const int kCompletionPollMs = 50;
const int kAnswerLimitMs = 20000;

}  // namespace

// Trims names and values and checks them before they are used. On false, refusal holds the message
// and the kept lists hold just the arrays ahead of the bad one, so they must not be used. On true,
// refusal is left as it was.
bool ArrayTransfer::CheckArrays(const QStringList& names, const QList<QStringList>& values,
                                QStringList& keptNames, QList<QStringList>& keptValues,
                                QString& refusal)
{
    keptNames.clear();
    keptValues.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i).trimmed();
        const QStringList arrayValues = i < values.size() ? values.at(i) : QStringList();
        // A column with neither name nor values is skipped. One with values but no name goes on
        // and is refused as an invalid name, and a named array without values is kept.
        if (name.isEmpty() && arrayValues.isEmpty()) continue;
        if (!ArrayTable::IsArrayName(name)) {
            refusal = QStringLiteral("Array name is not valid: ") + name;
            return false;
        }
        QStringList checked;
        for (int index = 0; index < arrayValues.size(); ++index) {
            const QString value = arrayValues.at(index).trimmed();
            // The index in the message counts from 0, as the elements do. An empty value is
            // refused as well.
            if (!ArrayTable::IsArrayValue(value)) {
                refusal = QStringLiteral("Array ") + name + QStringLiteral(" value ") +
                          QString::number(index) + QStringLiteral(" is not a number: ") + value;
                return false;
            }
            checked << value;
        }
        keptNames << name;
        keptValues << checked;
    }
    return true;
}

// Stops at the first failure with its code and a status text, before any file is written. The
// worker's file name is cleared only after a complete upload.
void ArrayTransfer::RunUpload()
{
    emit m_worker.FireUpdateStatus(QStringLiteral("Retrieving array list"));
    m_worker.BeginBufferReport();
    QByteArray reply;
    const TervoError listed = m_worker.Client()->SendCommand(
        kListArrays, reply, CTervoClient::MODE_DELAY_CHECK, kServerWaitMs);
    m_worker.SetResultCode(listed);
    if (listed < 0) {
        emit m_worker.FireUpdateStatus(QStringLiteral("Failed to retrieve array list due to ") +
                                       ErrorWithSpacedCode(listed));
        return;
    }
    // A non-negative result other than 0 is still a success here, so the code is brought back to
    // 0.
    m_worker.SetResultCode(0);
    const QList<ArrayListEntry> arrays = ArrayList::Parse(reply);
    if (arrays.isEmpty()) {
        emit m_worker.FireUpdateStatus(QStringLiteral("No array data in device."));
        return;
    }
    int totalElements = 0;
    for (const ArrayListEntry& info : arrays)
        totalElements += info.size;
    emit m_worker.FireDataSent(0);
    emit m_worker.FireSetTotalSize(totalElements);

    QStringList names;
    QList<QStringList> values;
    int elementsRead = 0;
    for (const ArrayListEntry& info : arrays) {
        emit m_worker.FireUpdateStatus(QStringLiteral("Getting array data: ") + info.name);
        QStringList arrayValues;
        const TervoError read =
            m_worker.Client()->ReadArray(info.name, arrayValues, 0, -1, kServerWaitMs);
        m_worker.SetResultCode(read);
        // Unlike the listing above, a positive result also ends the upload here.
        if (read != 0) {
            emit m_worker.FireUpdateStatus(QStringLiteral("Failed to retrieve array data due to ") +
                                           ErrorWithSpacedCode(read));
            return;
        }
        // Progress moves by the listed size, not by the number of values read, so it ends exactly
        // on the total: sizes 10 and 20 report 10, then 30.
        elementsRead += info.size;
        emit m_worker.FireDataSent(elementsRead);
        names << info.name;
        values << arrayValues;
    }
    m_worker.SetResultCode(0);
    emit m_worker.FireUpdateStatus(QStringLiteral("Saving array file"));
    if (!WriteTable(names, values)) return;
    emit m_worker.FireUpdateStatus(QStringLiteral("Array uploaded"));
    m_worker.m_fileName.clear();
}

bool ArrayTransfer::WriteTable(const QStringList& names, const QList<QStringList>& values)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(). After a failed
    // open, a short write or a failed commit, an existing file of that name keeps its contents.
    QSaveFile file(m_worker.m_fileName);
    const QByteArray table = ArrayTable::Format(names, values);
    if (file.open(QIODevice::WriteOnly) && file.write(table) == table.size() && file.commit())
        return true;
    m_worker.Fail(tervo::ERR_SERVER_FAILURE,
                  QStringLiteral("Failed to write array file ") + m_worker.m_fileName, false);
    return false;
}

void ArrayTransfer::RunDownload()
{
    emit m_worker.FireUpdateStatus(QStringLiteral("Downloading array(s) to controller"));
    m_worker.BeginBufferReport();
    m_worker.SetResultCode(0);
    for (int i = 0; i < m_worker.m_arrayNames.size(); ++i) {
        // The first array that fails ends the loop; those before it have already been sent and are
        // not undone here. value(i) yields an empty list when an array has no values entry.
        if (!DownloadArray(m_worker.m_arrayNames.at(i), m_worker.m_arrayValues.value(i))) break;
    }
    // Sent after success and failure alike; the result code in the text tells them apart.
    emit m_worker.FireUpdateStatus(QStringLiteral("Download to complete with info: ") +
                                   ErrorWithCode(m_worker.ResultCode()) +
                                   QStringLiteral(" Reply: ") + m_worker.ResultText());
}

// Returns true when the array was opened, streamed, completed and closed without an error or a
// cancel. Once "QD" has been accepted, every path goes through CloseArray.
bool ArrayTransfer::DownloadArray(const QString& name, const QStringList& values)
{
    // Connected ahead of "QD", because the status counts used below include that request.
    m_worker.ConnectStatusEvents();
    const QList<QByteArray> chunks = ArrayTable::Chunks(values, kChunkLimit);
    emit m_worker.FireUpdateStatus(QStringLiteral("Downloading array ") + name +
                                   QStringLiteral(" to controller"));
    emit m_worker.FireSetTotalSize(chunks.size());
    emit m_worker.FireDataSent(0);
    // The counts are taken per array: "QD" is request 1 and the chunk at index n is request n + 2.
    // Counts left from the previous array would open the sending window too far and end the wait
    // early.
    m_worker.ResetStatus();

    // Paired with a ReleaseChannel in the failure branch below or in CloseArray; a new early
    // return must release it as well.
    m_worker.HoldChannel();
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError opened = m_worker.Client()->Channel().Transact(
        tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_UPDATE,
        QByteArray("QD ") + name.toLatin1() + "[]\r", replyMode, reply, m_worker.UpdateWait(),
        kTransactTimeoutMs);
    m_worker.SetResultCode(opened);
    // No array was opened, so there is nothing to close with a backslash. This branch undoes the
    // event connection and the hold by itself.
    if (opened < 0) {
        FailWithText(opened, QStringLiteral("Array ") + name +
                                 QStringLiteral(" download failed due to ") +
                                 ErrorWithCode(opened));
        m_worker.DisconnectStatusEvents();
        m_worker.ReleaseChannel();
        return false;
    }
    // If the pause fails no chunk is sent, but the array is open by now and still gets closed
    // below.
    bool failed = !m_worker.Pause(kOpenPauseMs) || !StreamChunks(chunks);
    emit m_worker.FireUpdateStatus(QStringLiteral("Waiting for download to complete..."));
    if (!failed) failed = !WaitForCompletion(chunks.size());
    m_worker.DisconnectStatusEvents();
    // Runs after failure and cancel too. The flag shortens the wait for sending the backslash from
    // 15000 to 500 ms.
    CloseArray(failed || m_worker.IsCancelled());
    // The result code is read after CloseArray, which may have found a refusal in the controller's
    // last answer.
    return !failed && !m_worker.IsCancelled() && m_worker.ResultCode() >= 0;
}

// Sends the chunks in a sliding window. FollowStatuses calls the lambda with the current status,
// and the returned Turn says whether to go on waiting, stop with success or fail. Done means that
// the chunks are sent, not that they were handled; WaitForCompletion sees to that. With no chunks
// it is done at once.
bool ArrayTransfer::StreamChunks(const QList<QByteArray>& chunks)
{
    int chunksSent = 0;
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            const int handled = status.requestsHandled;
            // One is taken off for "QD", so the progress counts chunks and matches the total set
            // in DownloadArray.
            if (handled > 1) emit m_worker.FireDataSent(handled - 1);
            // With "QD" handled (1) and plenty of chunks, sending stops at 11, as 11 - 1 is no
            // longer below 10.
            while (chunksSent < chunks.size() && chunksSent - handled < kChunksAhead) {
                quint8 replyMode = 0;
                QByteArray reply;
                const TervoError sent = m_worker.Client()->Channel().Transact(
                    tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_UPDATE, chunks.at(chunksSent),
                    replyMode, reply, m_worker.UpdateWait(), kTransactTimeoutMs);
                m_worker.SetResultCode(sent);
                ++chunksSent;
                if (sent < 0) {
                    FailWithText(sent, QStringLiteral("Array download failed due to ") +
                                           ErrorWithCode(sent));
                    return CProcCommand::Turn::Failed();
                }
            }
            if (chunksSent >= chunks.size()) return CProcCommand::Turn::Done();
            // Names the lowest handled count at which the window opens again: after 11 chunks it
            // is 11 - 10 + 1 = 2, and 11 - 2 = 9 allows one more.
            return CProcCommand::Turn::Wait(chunksSent - kChunksAhead + 1, kStreamPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

// Follows the statuses until the service has handled everything sent. Three chunks need a count of
// 4, "QD" included; an empty array needs just the 1 for "QD".
bool ArrayTransfer::WaitForCompletion(int chunkCount)
{
    return m_worker.FollowStatuses(
        [&](const TransferStatus& status) {
            const int handled = status.requestsHandled;
            if (handled > 1) emit m_worker.FireDataSent(handled - 1);
            // Tested before the count, so an error reported together with the last request is not
            // taken for success.
            if (status.result != 0) {
                FailWithText(status.result,
                             QStringLiteral("Array download failed at/before line ") +
                                 QString::number(handled - 1) + QStringLiteral(" due to ") +
                                 ErrorWithCode(status.result));
                return CProcCommand::Turn::Failed();
            }
            // "QD" and every chunk handled.
            if (handled > chunkCount) return CProcCommand::Turn::Done();
            return CProcCommand::Turn::Wait(chunkCount + 1, kCompletionPollMs);
        },
        [this] { ReportStatusTimeOut(); });
}

// Shared by both status loops, so a silent service gives the same code and text whether chunks
// were still going out or already sent.
void ArrayTransfer::ReportStatusTimeOut()
{
    FailWithText(kErrorNoReplyInTime,
                 QStringLiteral("Io status event timed out during array download"));
}

// A failed array is closed with a backslash as well: the service sends nothing for an empty
// request, and the controller would take the next command as values.
void ArrayTransfer::CloseArray(bool failed)
{
    // The controller's answer is not taken from this call; CollectEndAnswer gathers it below,
    // within 20 seconds.
    m_worker.Client()->Channel().Send(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_NORMAL,
                                      kEndArray, failed ? kServerWaitMs : kEndArrayWaitMs);
    QByteArray answer;
    TervoError result = 0;
    const CProcCommand::Collect collected =
        m_worker.CollectEndAnswer(kAnswerLimitMs, answer, result);
    // Released once the answer is in and before it is judged, so the hold ends whatever the
    // outcome.
    m_worker.ReleaseChannel();
    // The service passes a '?' (unknown array, too many values) with result 0: it is still the
    // controller refusing the array.
    if (result == 0 && answer.contains('?')) result = tervo::ERR_CANCELLED;
    // The first error wins: a code set while streaming says more about the cause than the one from
    // closing.
    if (m_worker.ResultCode() == 0) m_worker.SetResultCode(result);
    // The controller's own words are added for a failed close even when an earlier code was kept
    // above.
    if (result < 0 && !answer.isEmpty())
        m_worker.AppendResultText(QStringLiteral("Data: ") + QString::fromLatin1(answer));
    if (collected == CProcCommand::Collect::TimedOut)
        FailWithText(
            kErrorNoReplyInTime,
            QStringLiteral("Timed out waiting for the controller's answer to the end of download"));
    // Comes last so that a cancel replaces the codes set above, which may be mere results of
    // breaking off.
    if (m_worker.IsCancelled()) m_worker.SetResultCode(tervo::ERR_CANCELLED);
}

// Download failures go through here and pass true as the last argument of Fail, where WriteTable,
// on the upload side, passes false.
void ArrayTransfer::FailWithText(int code, const QString& text)
{
    m_worker.Fail(static_cast<TervoError>(code), text, true);
}
