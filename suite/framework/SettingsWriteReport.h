#pragma once
// Tells the user that a save did not reach the settings file: one warning per save, in the
// words of the window that saved ("Unable to save the profile to " and the file's path), shown
// only by the outermost check (see SettingsWriteCheck).

#include <QString>

class QWidget;
class SettingsWriteCheck;

// Shows the warning, parented to the window that saved, when a write failed under the check
// and the check is the outermost one; true when it did.
bool ReportSettingsWriteFailure(const SettingsWriteCheck& check, QWidget* window,
                                const QString& what);
