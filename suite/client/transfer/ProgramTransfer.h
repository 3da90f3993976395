#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/TervoTypes.h"
#include "client/transfer/CProcCommand.h"

class CTervoClient;

// The worker's program jobs: the upload of the controller's program into a file or the result
// text, and the download: compressed lines, a copy in "lastDl.tmp", "DL" and the lines in the
// service's update mode paced by its transfer statuses, the closing backslash and the answer.
class ProgramTransfer
{
public:
    explicit ProgramTransfer(CProcCommand& worker) : m_worker(worker) {}

    // In the caller's thread, before a download starts: stops the running program and, on the
    // models that need it, refuses while an axis still moves. False (with the reason reported)
    // when the download must not start.
    static bool CheckBeforeDownload(CProcCommand& worker, CTervoClient& client, quint8 modelId,
                                    int axisCount);

    void RunUpload();
    void RunDownload();

private:
    bool WriteUploadFile(const QByteArray& text);
    void WriteLastDownloadCopy(const QStringList& lines) const;
    // Sends the lines paced by the statuses; false when the download failed.
    bool StreamLines(QStringList lines);
    // Until the service reports `total` bytes written by the `requests` of the transfer.
    bool WaitForCompletion(int total, int requests);
    // The end of the download ("\\" or, after a failure, "\\\r\r") and the controller's answer.
    CProcCommand::Collect EndDownload(bool failed, QByteArray& answer);
    // Ends a download that got as far as "DL": after `requests` requests, failed or not.
    void FinishDownload(bool failed, int requests);
    void ReportStatusTimeOut();

    CProcCommand& m_worker;
};

// "<error text>(<code>)" and "<error text> (<code>)", the two forms the status lines use.
QString ErrorWithCode(TervoError code);
QString ErrorWithSpacedCode(TervoError code);
