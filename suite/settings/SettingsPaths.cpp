#include "settings/SettingsPaths.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

const QString kSettingsName = QStringLiteral("TervoSuite");

// Read from any thread (the client's threads ask for the folder); written by the GUI thread.
QMutex g_redirectLock;
QString g_redirect;

}  // namespace

QString SettingsFileLocation()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsName,
                             kSettingsName);
    return settings.fileName();
}

QString SettingsFilePath()
{
    {
        QMutexLocker lock(&g_redirectLock);
        if (!g_redirect.isEmpty()) return g_redirect;
    }
    return SettingsFileLocation();
}

QString SettingsFolder()
{
    return QFileInfo(SettingsFileLocation()).absolutePath();
}

void RedirectSettingsFile(const QString& path)
{
    QMutexLocker lock(&g_redirectLock);
    g_redirect = path;
}
