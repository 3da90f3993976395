#pragma once

#include <QByteArray>
#include <QIODevice>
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

    // In the caller's thread: reads the file once and checks it before anything is sent; the
    // job then sends these same bytes, so a file replaced meanwhile cannot go out unchecked.
    // False when it cannot be read (silently), holds nothing (reported) or is not a valid image
    // (reported, ERR_INVALID_ARGUMENT). `size` is the size to report: a text image is counted
    // up to its last CR LF.
    static bool ReadImageFile(CProcCommand& worker, const QString& path, QByteArray& image,
                              int& size);

    void RunDownload();

private:
    // Sends the blocks after the first; false when the download failed.
    bool SendBlocks(QIODevice& image, int& bytesSent);
    bool WaitForCompletion(int bytesSent);
    void ReportStatusTimeOut();
    void CollectAnswer();
    void FailWithStatus(int code, quint32 offset);
    void FailWithText(int code, const QString& text);

    CProcCommand& m_worker;
};
