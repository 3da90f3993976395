#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CProcCommand;

// The worker's array jobs: the upload of every controller array into a table file, and the
// download of arrays, each opened with "QD", its values sent in chunks in the service's update
// mode paced by the transfer statuses, and closed with a backslash.
class ArrayTransfer
{
public:
    explicit ArrayTransfer(CProcCommand& worker) : m_worker(worker) {}

    // Names and values go into controller commands: refuses a name that is not an identifier
    // and a value that is not a number (the reason in `refusal`). An empty name without values
    // (a trailing comma in a table header) is left out.
    static bool CheckArrays(const QStringList& names, const QList<QStringList>& values,
                            QStringList& keptNames, QList<QStringList>& keptValues,
                            QString& refusal);

    void RunUpload();
    void RunDownload();

private:
    bool WriteTable(const QStringList& names, const QList<QStringList>& values);

    // One array of a download; false when it failed (and the job ends).
    bool DownloadArray(const QString& name, const QStringList& values);
    bool StreamChunks(const QList<QByteArray>& chunks);
    bool WaitForCompletion(int chunkCount);
    void ReportStatusTimeOut();
    void CloseArray(bool failed);
    void FailWithText(int code, const QString& text);

    CProcCommand& m_worker;
};
