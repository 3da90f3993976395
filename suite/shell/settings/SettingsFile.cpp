/*
 * Builds a temporary QSettings object just to ask which file it would use.
 */
#include "shell/settings/SettingsFile.h"

#include <QSettings>

namespace {
const QString kSettingsName = QStringLiteral("TervoSuite");
}

QString SettingsFilePath()
{
    const QSettings locator(QSettings::IniFormat, QSettings::UserScope, kSettingsName, kSettingsName);
    return locator.fileName();
}
