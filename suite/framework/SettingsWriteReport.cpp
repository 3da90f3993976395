/*
 * Shows a failed save to the user once, however deeply the write checks are nested.
 */
#include "framework/SettingsWriteReport.h"

#include "framework/ProductInfo.h"
#include "settings/SettingsPaths.h"
#include "settings/SettingsWriteCheck.h"

#include <QDir>
#include <QMessageBox>

bool ReportSettingsWriteFailure(const SettingsWriteCheck& check, QWidget* window,
                                const QString& what)
{
    // False does not mean that the save succeeded: an inner check with a failure also returns it
    // and leaves the warning to the outermost one.
    if (!check.Failed() || !check.IsOutermost()) return false;
    QMessageBox::warning(window, ProductInfo::Name(),
                         what + QDir::toNativeSeparators(SettingsFileLocation()));
    return true;
}
