#pragma once
// Where the suite keeps its per-user settings file. Every reader and writer of the file opens
// its own settings object on SettingsFilePath(); the folder also receives the communication logs.

#include <QString>

// The file that settings objects read and write now: the per-user ini file (ini format, user
// scope, organisation and application "TervoSuite"; on Linux
// $XDG_CONFIG_HOME/TervoSuite/TervoSuite.ini), or the scratch copy of it while a
// SettingsTransaction runs. Neither creates nor checks the file.
QString SettingsFilePath();

// The per-user ini file itself, also while a transaction writes to its copy: the path to show
// the user.
QString SettingsFileLocation();

// The absolute path of the folder that holds SettingsFileLocation().
QString SettingsFolder();

// Sends SettingsFilePath() to another file (an empty path ends that). SettingsTransaction's own.
void RedirectSettingsFile(const QString& path);
