#include "tools/config/backup/BackupFileSave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

const QString kNotWrittenWhole =
    QStringLiteral("it could not be written whole (is the disk full?)");

// A value as the settings file gives it back: a list and its one-element text read alike,
// numbers and booleans as their text.
QString Comparable(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QChar(QChar::ParagraphSeparator));
    return value.toString();
}

QHash<QString, QString> Values(QSettings& file)
{
    QHash<QString, QString> values;
    for (const QString& key : file.allKeys())
        values.insert(key, Comparable(file.value(key)));
    return values;
}

}  // namespace

BackupFileSave::BackupFileSave(const QString& path)
    : m_path(path),
      m_draft(QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName() +
                                             QStringLiteral(".XXXXXX")))
{
    if (!m_draft.open()) {
        Fail(QStringLiteral("no file can be made in ") + QFileInfo(path).absolutePath() +
             QStringLiteral(": ") + m_draft.errorString());
        return;
    }
    m_draft.close();
    m_settings = std::make_unique<QSettings>(m_draft.fileName(), QSettings::IniFormat);
}

BackupFileSave::~BackupFileSave() = default;

bool BackupFileSave::Fail(const QString& why)
{
    m_error = why;
    return false;
}

bool BackupFileSave::Commit()
{
    if (!m_settings) return false;
    if (!DraftReadsBack()) return false;
    QFile draft(m_draft.fileName());
    if (!draft.open(QIODevice::ReadOnly)) return Fail(draft.errorString());
    const QByteArray bytes = draft.readAll();
    if (draft.error() != QFileDevice::NoError) return Fail(draft.errorString());
    draft.close();
    return ReplaceTarget(bytes);
}

bool BackupFileSave::DraftReadsBack()
{
    m_settings->sync();
    const QSettings::Status written = m_settings->status();
    const QHash<QString, QString> expected = Values(*m_settings);
    m_settings.reset();
    if (written != QSettings::NoError) return Fail(kNotWrittenWhole);

    // The settings class keeps what it last read or wrote of a file while its size and time
    // stamp stay the same: a new time stamp makes the next reader parse what is on disk.
    QFile stamp(m_draft.fileName());
    const QDateTime modified = QFileInfo(stamp).lastModified();
    if (!stamp.open(QIODevice::ReadOnly) ||
        !stamp.setFileTime(modified.addSecs(-1), QFileDevice::FileModificationTime))
        return Fail(QStringLiteral("it could not be read back: ") + stamp.errorString());
    stamp.close();
    QSettings draft(m_draft.fileName(), QSettings::IniFormat);
    if (draft.status() != QSettings::NoError || Values(draft) != expected)
        return Fail(kNotWrittenWhole);
    return true;
}

bool BackupFileSave::ReplaceTarget(const QByteArray& bytes)
{
    QSaveFile target(m_path);
    if (!target.open(QIODevice::WriteOnly)) return Fail(target.errorString());
    // A short write is no error to the file class, nor is a failed flush to the commit: each
    // is checked here, and the commit follows only when every byte went out.
    if (target.write(bytes) != bytes.size() || !target.flush()) {
        // A short write sets no error: the file class has nothing to say about it.
        const QString why =
            target.error() == QFileDevice::NoError ? kNotWrittenWhole : target.errorString();
        target.cancelWriting();
        return Fail(why);
    }
    if (!target.commit()) return Fail(target.errorString());
    return true;
}
