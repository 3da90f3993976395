#include "settings/SettingsTransaction.h"

#include "settings/SettingsPaths.h"
#include "settings/SettingsWriteCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// Beside the settings file, so the final rename stays within one file system.
const QString kScratchPattern = QStringLiteral(".XXXXXX");

bool g_transactionRuns = false;

// A value as the file holds it: the batch's values are the types it wrote, the file's come
// back from their text, so both are compared as text.
QByteArray ValueText(const QVariant& value)
{
    if (value.type() == QVariant::ByteArray) return value.toByteArray();
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char('\n')).toUtf8();
    return value.toString().toUtf8();
}

}  // namespace

SettingsTransaction::SettingsTransaction()
    : m_joined(g_transactionRuns), m_failuresAtStart(SettingsWriteCheck::FailedWriteCount())
{
    if (m_joined) return;
    g_transactionRuns = true;
    const QFileInfo location(SettingsFileLocation());
    m_file = location.isSymLink() ? location.symLinkTarget() : location.absoluteFilePath();
    m_copied = StartCopy();
    // Without a copy the batch still runs (on whatever scratch file there is), and the commit
    // fails: the settings file is never written half-way.
    if (m_scratch.isEmpty()) m_scratch = m_file + QStringLiteral(".unwritable") + kScratchPattern;
    RedirectSettingsFile(m_scratch);
}

SettingsTransaction::~SettingsTransaction()
{
    End();
}

bool SettingsTransaction::StartCopy()
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QTemporaryFile scratch(m_file + kScratchPattern);
    scratch.setAutoRemove(false);
    if (!scratch.open()) return false;
    m_scratch = scratch.fileName();
    const QFileInfo original(m_file);
    if (!original.exists()) return true;
    QFile source(m_file);
    if (!original.isFile() || !source.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) return false;
    if (scratch.write(bytes) != bytes.size() || !scratch.flush()) return false;
    // The settings objects keep these when they rewrite the copy, and the copy keeps them
    // when it takes the file's place.
    scratch.setPermissions(original.permissions());
    return true;
}

bool SettingsTransaction::CopyHoldsTheBatch() const
{
    QFile scratch(m_scratch);
    if (!scratch.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = scratch.readAll();
    // The copy's bytes read afresh, in a file that no settings object has seen...
    QTemporaryFile probe(m_file + kScratchPattern);
    if (!probe.open() || probe.write(bytes) != bytes.size() || !probe.flush()) return false;
    QSettings onDisk(probe.fileName(), QSettings::IniFormat);
    // ...against what the batch wrote, which Qt holds for the copy's path.
    QSettings written(m_scratch, QSettings::IniFormat);
    onDisk.setFallbacksEnabled(false);
    written.setFallbacksEnabled(false);
    const QStringList keys = written.allKeys();
    if (onDisk.allKeys() != keys) return false;
    for (const QString& key : keys) {
        if (ValueText(onDisk.value(key)) != ValueText(written.value(key))) return false;
    }
    return true;
}

bool SettingsTransaction::Commit()
{
    const bool writesTaken = SettingsWriteCheck::FailedWriteCount() == m_failuresAtStart;
    if (m_joined) return writesTaken;
    const bool committed = writesTaken && m_copied && CopyHoldsTheBatch() && ReplaceFile();
    if (writesTaken && !committed) SettingsWriteCheck::NoteFailedWrite();
    End();
    return committed;
}

bool SettingsTransaction::ReplaceFile()
{
    const QFileInfo original(m_file);
    // A rename would replace a read-only file all the same: the file's own protection holds.
    if (original.exists() && (!original.isFile() || !original.isWritable())) return false;
    return std::rename(QFile::encodeName(m_scratch).constData(),
                       QFile::encodeName(m_file).constData()) == 0;
}

void SettingsTransaction::End()
{
    if (m_joined || m_scratch.isEmpty()) return;
    RedirectSettingsFile(QString());
    g_transactionRuns = false;
    QFile::remove(m_scratch);  // nothing left when the rename took it
    m_scratch.clear();
}
