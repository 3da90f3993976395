/*
 * Asks a temporary QSettings for the ini file's name and derives the folder from it, so both
 * follow one lookup.
 */
#include "shell/settings/SettingsPaths.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString kSettingsName = QStringLiteral("TervoSuite");
}

QString SettingsFilePath()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsName, kSettingsName);
    return settings.fileName();
}

QString SettingsFolder()
{
    return QFileInfo(SettingsFilePath()).absolutePath();
}
