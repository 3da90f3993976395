/*
 * Looks up the OfflineDevice stored in the profile's ToolProperty group and turns that name into a
 * controller description; an empty or absent entry gives the default controller instead.
 */
#include "shell/framework/OfflineControllerInfo.h"

#include "client/data/catalogue/ControllerCatalogue.h"
#include "shell/settings/ProfileNames.h"
#include "shell/settings/SettingsAccess.h"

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
