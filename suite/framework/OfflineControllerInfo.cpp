/*
 * Reads one setting from the profile's group and turns it into a controller model; an absent key
 * reads as an empty string, so one test covers both cases.
 */
#include "framework/OfflineControllerInfo.h"

#include "data/catalogue/ControllerCatalogue.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"

ControllerInfo OfflineControllerInfo(const QString& profile)
{
    QString offlineDevice;
    {
        SettingsAccess settings;
        settings.beginGroup(ProfileGroupName(profile));
        settings.beginGroup(QStringLiteral("ToolProperty"));
        offlineDevice = settings.value(QStringLiteral("OfflineDevice")).toString();
    }
    return offlineDevice.isEmpty() ? DefaultControllerInfo() : ControllerInfoByName(offlineDevice);
}
