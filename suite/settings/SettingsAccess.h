#pragma once

#include "settings/SettingsPaths.h"

#include <QSettings>

// One operation's own view of the per-user settings file: ini format, fallbacks off, so a
// key is looked up in this file only. Nothing keeps the file open between operations;
// writers call sync() before the object goes.
class SettingsAccess : public QSettings
{
public:
    SettingsAccess() : QSettings(SettingsFilePath(), QSettings::IniFormat)
    {
        setFallbacksEnabled(false);
    }

    // Writes what changed to the file, as QSettings::sync does, and checks that the file took
    // it: a read-only file, a directory in its place or a full disk leave the file as it was
    // (the write is atomic) and count as a failed write for the SettingsWriteCheck in force.
    // Hides QSettings::sync on purpose, so every writer of the suite is checked.
    bool sync();
};
