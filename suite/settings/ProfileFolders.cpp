/*
 * Keeps one remembered path per kind of file as a key directly in the profile's group, while the
 * default folder lies one group deeper, in ToolProperty, where SaveToolSettings writes it. The
 * public getters and setters only choose a key and hand over to ReadLastFolder or WriteLastFolder,
 * so the two functions of a kind must name the same key or a stored path is not found again.
 * Nothing is cached: each read or write opens the settings file's own object for that one
 * operation.
 */
#include "settings/ProfileFolders.h"

#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"

#include <QDir>

namespace {

const QString kToolPropertyGroup = QStringLiteral("ToolProperty");
const QString kDefaultFolderKey = QStringLiteral("DefaultFolder");

QString ReadLastFolder(const QString& profile, const QString& key)
{
    QString stored;
    {
        // The inner block ends this object before DefaultFolder opens its own on the same file.
        SettingsAccess settings;
        settings.beginGroup(ProfileGroupName(profile));
        stored = settings.value(key).toString();
    }
    if (!stored.isEmpty()) return stored;
    // With a default folder of /data the result is /data/, and with none set it is the separator
    // alone, so callers do not get an empty text.
    return DefaultFolder(profile) + QDir::separator();
}

void WriteLastFolder(const QString& profile, const QString& key, const QString& path)
{
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    settings.setValue(key, path);
    settings.endGroup();
    // The result is not passed on; a write the file did not take reaches the caller only through a
    // SettingsWriteCheck.
    settings.sync();
}

}  // namespace

QString DefaultFolder(const QString& profile)
{
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    settings.beginGroup(kToolPropertyGroup);
    return settings.value(kDefaultFolderKey).toString();
}

QString LastFirmware(const QString& profile)
{
    return ReadLastFolder(profile, QStringLiteral("LastFirmware"));
}
QString LastArray(const QString& profile)
{
    return ReadLastFolder(profile, QStringLiteral("LastArray"));
}
QString LastProgram(const QString& profile)
{
    return ReadLastFolder(profile, QStringLiteral("LastProgram"));
}
QString LastProject(const QString& profile)
{
    return ReadLastFolder(profile, QStringLiteral("LastProject"));
}
QString LastBackup(const QString& profile)
{
    return ReadLastFolder(profile, QStringLiteral("LastBackup"));
}

void SetLastFirmware(const QString& profile, const QString& path)
{
    WriteLastFolder(profile, QStringLiteral("LastFirmware"), path);
}
void SetLastArray(const QString& profile, const QString& path)
{
    WriteLastFolder(profile, QStringLiteral("LastArray"), path);
}
void SetLastProgram(const QString& profile, const QString& path)
{
    WriteLastFolder(profile, QStringLiteral("LastProgram"), path);
}
void SetLastProject(const QString& profile, const QString& path)
{
    WriteLastFolder(profile, QStringLiteral("LastProject"), path);
}
void SetLastBackup(const QString& profile, const QString& path)
{
    WriteLastFolder(profile, QStringLiteral("LastBackup"), path);
}
