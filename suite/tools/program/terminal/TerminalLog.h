#pragma once

#include <QFile>
#include <QString>

// The Terminal's log file: one line per command, reply and event, with Windows line ends and
// Latin-1 bytes ('?' for a character outside it), flushed after every write. The size limit
// is tested before each write, so the write that crosses it is still made.
class TerminalLog
{
public:
    static constexpr qint64 kBytesPerMiB = 1048576;

    enum WriteResult {
        NotOpen,
        Written,
        Full  // the limit was already passed: nothing written; the caller closes the log
    };

    // The chosen name with ".log" appended unless it ends so (in any case).
    static QString LogFileName(const QString& chosen);

    // Opens (and empties) the file; false when it cannot be written.
    bool Open(const QString& path, qint64 limitBytes);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }
    QString FileName() const { return m_file.fileName(); }

    WriteResult Write(const QString& text);

private:
    QFile m_file;
    qint64 m_limit = 0;
    qint64 m_written = 0;  // characters written since the file was opened
};
