#pragma once

#include <QString>

// Path of the per-user settings file: the ini file that QSettings picks for the user scope with
// organisation and application "TervoSuite" (on Linux ~/.config/TervoSuite/TervoSuite.ini).
// Taken from QSettings rather than written out, so QSettings::setPath redirects it in tests.
QString SettingsFilePath();
