#pragma once
// Where the suite keeps its per-user settings file. Every reader and writer of the file opens
// its own settings object on SettingsFilePath(); the folder also receives the communication logs.

#include <QString>

// The per-user ini file: ini format, user scope, organisation and application "TervoSuite"
// (on Linux $XDG_CONFIG_HOME/TervoSuite/TervoSuite.ini). Neither creates nor checks the file.
QString SettingsFilePath();

// The absolute path of the folder that holds SettingsFilePath().
QString SettingsFolder();
