#pragma once
// Reads a whole backup file before a restore sends anything. The file is outside input: it is
// read only when it is a regular file of a size a backup can have, and of each array only the
// entries the file really holds are read, whatever count it states, so that a crafted count
// ("Variable\size=2000000000") costs nothing.

#include "tools/config/backup/BackupContents.h"

#include <QString>

class QSettings;

class BackupFileReader
{
public:
    // Far beyond any backup: a controller's program, variables and every element of its array
    // space take a few hundred kilobytes as text.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // Reads the file at `path`; false when it is not a backup that can be read whole, and
    // ErrorText() says why.
    bool Read(const QString& path);
    // Reads what an open settings file holds (no checks on the file itself).
    void ReadSettings(QSettings& file);

    const BackupContents& Contents() const { return m_contents; }
    const QString& ErrorText() const { return m_error; }

    // The entries of the array `name` in the current group that the file holds, in order:
    // those numbered from 1 up to the count it states, gaps left out.
    static QList<int> PresentEntries(QSettings& file, const QString& name);

private:
    void ReadConfiguration(QSettings& file);
    void ReadData(QSettings& file);

    BackupContents m_contents;
    QString m_error;
};
