#pragma once

#include <QFile>
#include <QString>

class CProcCommand;

// The worker's firmware job: the first block of the image in the service's firmware mode (the
// service resets the controller into its update mode first), the further blocks one at a time
// as the statuses report the previous one written, the closing request in normal mode and the
// controller's answer. The service ends the connection afterwards.
class FirmwareTransfer
{
public:
    explicit FirmwareTransfer(CProcCommand& worker) : m_worker(worker) {}

    // In the caller's thread: checks the file before anything is sent. False when it cannot be
    // read (silently), holds nothing (reported) or is not a valid image (reported, -100).
    // `size` is the size to report: a text image is counted up to its last CR LF.
    static bool CheckImageFile(CProcCommand& worker, const QString& path, int& size);

    void RunDownload();

private:
    // Sends the blocks after the first; false when the download failed.
    bool SendBlocks(QFile& file, int& bytesSent);
    bool WaitForCompletion(int bytesSent);
    void ReportStatusTimeOut();
    void CollectAnswer();
    void FailWithStatus(int code, quint32 offset);
    void FailWithText(int code, const QString& text);

    CProcCommand& m_worker;
};
