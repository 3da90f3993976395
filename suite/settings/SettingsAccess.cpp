#include "settings/SettingsAccess.h"

#include "settings/SettingsWriteCheck.h"

bool SettingsAccess::sync()
{
    QSettings::sync();
    // A format error is a fault of what was read, not of the write; only an access error
    // means the file did not take what was written.
    if (status() != QSettings::AccessError) return true;
    SettingsWriteCheck::NoteFailedWrite();
    return false;
}
