// The per-user settings file of a damaged or hand-edited installation, through every loader the
// suite runs on it when the launcher starts and opens its browser: the start-up profile, each
// profile's preferences, connections, auto-load switch and last-used folders, and the bookmarks.

#include <cstddef>
#include <cstdint>

#include <QGuiApplication>
#include <QSettings>

#include "SuiteFuzzing.h"
#include "shell/connection/BookmarkStore.h"
#include "settings/ProfileFolders.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"
#include "settings/SettingsPaths.h"
#include "settings/ToolSettings.h"

namespace {

void LoadProfile(const QString& profile)
{
    LoadToolSettings(profile);
    ProfileAutoLoad(profile);
    ProfileExists(profile);
    ProfileConnections(ProfileGroupName(profile));
    DefaultFolder(profile);
    LastFirmware(profile);
    LastArray(profile);
    LastProgram(profile);
    LastProject(profile);
    LastBackup(profile);
}

}  // namespace

// As the tests' lsan.supp: fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("XDG_CONFIG_HOME", suitefuzz::ScratchFolder().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The preferences hold fonts and colours: they need the GUI application. It stays until the
    // process ends, as in the suite (the offscreen platform frees not all of its screen).
    static int argc = 1;
    static char name[] = "fuzz_suite_settings_file";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    Q_UNUSED(application);
    QDir().mkpath(SettingsFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(SettingsFilePath(), suitefuzz::Bytes(data, size));
    LoadProfile(StartupProfile());
    QStringList groups;
    {
        SettingsAccess settings;
        groups = RemoveReservedNames(settings.childGroups());
    }
    for (const QString& group : groups)
        LoadProfile(group);
    LoadBookmarks();
    return 0;
}
