#pragma once
// Writes a backup file whole or not at all. The settings class writes its file through a save
// file but does not check its own short writes: on a nearly full disk it renames a truncated
// file over the old backup and reports no error. So the backup is written as a draft beside the
// target, read back and compared with what was written, and only then put in place of the old
// file through a save file whose every write, flush and commit is checked. Until Commit()
// succeeds the old file stays as it was; the draft goes with this object.

#include <QString>
#include <QTemporaryFile>

#include <memory>

class QSettings;

class BackupFileSave
{
public:
    explicit BackupFileSave(const QString& path);
    ~BackupFileSave();

    // False when no draft could be made beside the target (ErrorText() says why).
    bool IsOpen() const { return m_settings != nullptr; }
    // Where the backup is written until Commit(); valid while IsOpen().
    QSettings& Settings() { return *m_settings; }
    // Writes the draft, checks it, and replaces the target with it. False when any of it
    // failed: the target is then as it was, and ErrorText() says why.
    bool Commit();
    const QString& ErrorText() const { return m_error; }

private:
    // Whether the draft on disk holds every key and value the settings object was given.
    bool DraftReadsBack();
    bool ReplaceTarget(const QByteArray& bytes);
    bool Fail(const QString& why);

    QString m_path;
    QTemporaryFile m_draft;
    std::unique_ptr<QSettings> m_settings;
    QString m_error;
};
