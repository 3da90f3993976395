/*
 * Maps the names a user may give a profile to groups of the settings file and reads or writes the
 * few keys that belong to starting and connecting a profile. IsDefaultProfileName is the one test
 * for reserved names, and the other functions reach it directly or through ProfileGroupName,
 * except ProfileConnections, which takes a finished group name.
 */
#include "settings/ProfileNames.h"

#include "settings/SettingsAccess.h"

namespace {

const QString kDefaultGroup = QStringLiteral("Default");
const QString kStartupKey = QStringLiteral("Startup");
const QString kAutoLoadKey = QStringLiteral("AutoLoad");
const QString kConnectionsArray = QStringLiteral("Connections");
const QString kConnectIdKey = QStringLiteral("ConnectId");

const QStringList kReservedNames = {QStringLiteral("[default]"), kDefaultGroup,
                                    QStringLiteral("General"), QStringLiteral("Bookmark")};

}  // namespace

bool IsDefaultProfileName(const QString& name)
{
    // The name is compared untrimmed: "BOOKMARK" is reserved, but " Bookmark" with a leading blank
    // is not.
    return name.isEmpty() || kReservedNames.contains(name, Qt::CaseInsensitive);
}

QString ProfileGroupName(const QString& name)
{
    return IsDefaultProfileName(name) ? kDefaultGroup : name;
}

QStringList RemoveReservedNames(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names) {
        if (!IsDefaultProfileName(name)) kept.append(name);
    }
    return kept;
}

QString StartupProfile()
{
    SettingsAccess settings;
    // A missing key reads as empty text, which ProfileGroupName turns into Default, so there is
    // always a group name to load.
    return ProfileGroupName(settings.value(kStartupKey).toString().trimmed());
}

void SetStartupProfile(const QString& name)
{
    SettingsAccess settings;
    // The empty text stands for the default profile, and StartupProfile turns it back into
    // Default.
    settings.setValue(kStartupKey, IsDefaultProfileName(name) ? QString() : name.trimmed());
    settings.sync();
}

bool ProfileAutoLoad(const QString& profile)
{
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    return settings.value(kAutoLoadKey, true).toBool();
}

void SetProfileAutoLoad(const QString& profile, bool on)
{
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    settings.setValue(kAutoLoadKey, on);
    settings.endGroup();
    settings.sync();
}

bool ProfileExists(const QString& name)
{
    SettingsAccess settings;
    // No group is open here, so childGroups lists the top level. "default" is found as Default,
    // whereas "motor" does not match a group named Motor.
    return settings.childGroups().contains(ProfileGroupName(name), Qt::CaseSensitive);
}

QStringList ProfileConnections(const QString& group)
{
    SettingsAccess settings;
    settings.beginGroup(group);
    QStringList connections;
    // A missing array gives a count of 0 and so an empty list.
    const int count = settings.beginReadArray(kConnectionsArray);
    for (int index = 0; index < count; ++index) {
        settings.setArrayIndex(index);
        // An element without a ConnectId adds an empty text, so list positions still match array
        // positions.
        connections.append(settings.value(kConnectIdKey).toString().trimmed());
    }
    settings.endArray();
    return connections;
}
