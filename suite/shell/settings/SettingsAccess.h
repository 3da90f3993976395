#pragma once

#include "shell/settings/SettingsPaths.h"

#include <QSettings>

// One operation's own view of the per-user settings file: ini format, fallbacks off, so a
// key is looked up in this file only. Nothing keeps the file open between operations;
// writers call sync() before the object goes.
class SettingsAccess : public QSettings {
public:
    SettingsAccess() : QSettings(SettingsFilePath(), QSettings::IniFormat) { setFallbacksEnabled(false); }
};
