#pragma once

#include <QString>
#include <QTemporaryDir>

// Keeps a test away from the user's own settings and documents: a temporary home with its
// config, runtime and documents folders, QSettings' user and system ini paths pointed there,
// and the suite's data files at the source tree's data/ unless a test says otherwise.
class ProfileSandbox
{
public:
    ProfileSandbox();
    ~ProfileSandbox();

    QString Root() const { return m_root.path(); }
    // The per-user settings file (SettingsFilePath() inside the sandbox).
    QString SettingsFile() const;
    // Its bytes, empty when it does not exist.
    QByteArray SettingsBytes() const;
    // Writes an ini text as the settings file.
    void WriteSettings(const QByteArray& text);

private:
    QTemporaryDir m_root;
    QByteArray m_savedHome;
    qint64 m_writeCount = 0;
};
