/*
 * Keeps one log file and a running count of what went into it, so that Write can refuse once the
 * limit has been passed.
 */
#include "tools/program/terminal/TerminalLog.h"

QString TerminalLog::LogFileName(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".log"), Qt::CaseInsensitive)) return chosen;
    return chosen + QStringLiteral(".log");
}

bool TerminalLog::Open(const QString& path, qint64 limitBytes)
{
    // A file still open must be closed before QFile is given another name.
    Close();
    m_file.setFileName(path);
    m_limit = limitBytes;
    m_written = 0;
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TerminalLog::Close()
{
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    m_written = 0;
}

TerminalLog::WriteResult TerminalLog::Write(const QString& text)
{
    if (!m_file.isOpen()) return NotOpen;
    if (m_written > m_limit) return Full;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    m_file.write(line.toLatin1());
    // Counts the text as given: "MO\n" adds 3.
    m_written += text.size();
    m_file.flush();
    return Written;
}
