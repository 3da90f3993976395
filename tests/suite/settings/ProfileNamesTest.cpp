// Profile names, the start-up profile, the auto-load flag, saved connections and the
// last-used folders, against a sandboxed settings file.

#include "settings/ProfileFolders.h"
#include "settings/ProfileNames.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Writes profile settings through the setters or as raw INI text and reads them back through the
// getters. The fixture is built anew for each test and holds the sandbox, so no test sees the keys
// of another. The application object is shared by the whole suite and made once before its first
// test.
class ProfileNamesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
    ProfileSandbox m_sandbox;
};

TEST_F(ProfileNamesTest, ReservedNamesInAnyCaseGiveTheDefaultGroup)
{
    // The whole name has to match, in any case. One space or one more letter makes it an ordinary
    // name, as "Default " and "Defaults" show.
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"", true},          {"[default]", true}, {"[Default]", true}, {"Default", true},
        {"default", true},   {"General", true},   {"general", true},   {"BOOKMARK", true},
        {"Default ", false}, {" General", false}, {"Lab", false},      {"Defaults", false},
    };
    for (const auto& row : cases) {
        const QString name = QLatin1String(row.name);
        EXPECT_EQ(IsDefaultProfileName(name), row.reserved) << row.name;
        EXPECT_EQ(ProfileGroupName(name), row.reserved ? QStringLiteral("Default") : name)
            << row.name;
    }
    // The order of the remaining names is kept; the empty name is dropped as a reserved one.
    EXPECT_EQ(RemoveReservedNames({QStringLiteral("B"), QStringLiteral("general"),
                                   QStringLiteral("A"), QString(), QStringLiteral("Default ")}),
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Default ")}));
}

TEST_F(ProfileNamesTest, StartupProfileIsStoredTrimmedWithReservedNamesEmpty)
{
    EXPECT_EQ(StartupProfile(), QStringLiteral("Default"));  // no file yet

    SetStartupProfile(QStringLiteral("  Lab "));
    EXPECT_EQ(StartupProfile(), QStringLiteral("Lab"));

    SetStartupProfile(QStringLiteral("Default "));  // not reserved untrimmed, stored trimmed
    EXPECT_EQ(StartupProfile(), QStringLiteral("Default"));
    SetStartupProfile(QStringLiteral("BOOKMARK"));
    // Read from the file itself, because StartupProfile gives "Default" for an empty entry and for
    // a reserved one alike and could not tell them apart.
    EXPECT_EQ(QSettings(m_sandbox.SettingsFile(), QSettings::IniFormat)
                  .value(QStringLiteral("Startup"))
                  .toString(),
              QString());

    // QSettings keeps keys without a group under [General]. A reserved name that got into the file
    // by another way is mapped on reading too.
    m_sandbox.WriteSettings("[General]\nStartup=Bookmark\n");
    EXPECT_EQ(StartupProfile(), QStringLiteral("Default"));
}

TEST_F(ProfileNamesTest, AutoLoadDefaultsToTrueAndExistenceIsCaseSensitive)
{
    EXPECT_TRUE(ProfileAutoLoad(QStringLiteral("Lab")));
    // Writing the flag also creates the group, and that is what makes the profile exist two lines
    // below.
    SetProfileAutoLoad(QStringLiteral("Lab"), false);
    EXPECT_FALSE(ProfileAutoLoad(QStringLiteral("Lab")));
    EXPECT_TRUE(ProfileExists(QStringLiteral("Lab")));
    EXPECT_FALSE(ProfileExists(QStringLiteral("lab")));
    // All reserved names share the Default group, which has no key yet. The write through
    // "[default]" creates it, and "general" then finds it.
    EXPECT_FALSE(ProfileExists(QStringLiteral("general")));
    SetProfileAutoLoad(QStringLiteral("[default]"), true);
    EXPECT_TRUE(ProfileExists(QStringLiteral("general")));
}

TEST_F(ProfileNamesTest, ConnectionsAreReadTrimmedFromTheNamedGroup)
{
    // QSettings counts array entries from 1. The second has no ConnectId and gives an empty
    // string, so the third keeps its place in the list.
    m_sandbox.WriteSettings(
        "[Lab]\nConnections\\size=3\nConnections\\1\\ConnectId= eth:tcp:127.0.0.2:23 \n"
        "Connections\\2\\WindowIndex=1\nConnections\\3\\ConnectId=ser:COM3:19200\n");
    EXPECT_EQ(ProfileConnections(QStringLiteral("Lab")),
              (QStringList{QStringLiteral("eth:tcp:127.0.0.2:23"), QString(),
                           QStringLiteral("ser:COM3:19200")}));
    EXPECT_TRUE(ProfileConnections(QStringLiteral("lab")).isEmpty());
}

TEST_F(ProfileNamesTest, LastFoldersFallBackToTheDefaultFolder)
{
    const struct {
        const char* defaultFolder;  // nullptr: no DefaultFolder key
        const char* stored;         // nullptr: no LastProgram key
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "/"},
        {"/home/u/TervoSuite", nullptr, "/home/u/TervoSuite/"},
        {"/home/u/TervoSuite", "", "/home/u/TervoSuite/"},
        {"/home/u/TervoSuite", " /data/programs ", " /data/programs "},
    };
    for (const auto& row : cases) {
        QByteArray text = "[Default]\n";
        if (row.defaultFolder != nullptr)
            text += QByteArray("ToolProperty\\DefaultFolder=") + row.defaultFolder + "\n";
        // The quotes make QSettings keep the outer spaces. A stored folder comes back unchanged,
        // while an empty one counts as none and gives the default folder with a slash at its end.
        if (row.stored != nullptr) text += QByteArray("LastProgram=\"") + row.stored + "\"\n";
        m_sandbox.WriteSettings(text);
        // The empty profile name is reserved, so the keys are looked up in the [Default] group
        // written above.
        EXPECT_EQ(LastProgram(QString()), QLatin1String(row.expected)) << text.constData();
    }
}

TEST_F(ProfileNamesTest, EachFolderSetterWritesItsOwnKey)
{
    // All five are written before the first is read, each with its own value, so two setters that
    // shared a key would show.
    SetLastFirmware(QStringLiteral("Lab"), QStringLiteral("/f"));
    SetLastArray(QStringLiteral("Lab"), QStringLiteral("/a"));
    SetLastProgram(QStringLiteral("Lab"), QStringLiteral("/p"));
    SetLastProject(QStringLiteral("Lab"), QStringLiteral("/j"));
    SetLastBackup(QStringLiteral("Lab"), QStringLiteral("/b"));
    EXPECT_EQ(LastFirmware(QStringLiteral("Lab")), QStringLiteral("/f"));
    EXPECT_EQ(LastArray(QStringLiteral("Lab")), QStringLiteral("/a"));
    EXPECT_EQ(LastProgram(QStringLiteral("Lab")), QStringLiteral("/p"));
    EXPECT_EQ(LastProject(QStringLiteral("Lab")), QStringLiteral("/j"));
    EXPECT_EQ(LastBackup(QStringLiteral("Lab")), QStringLiteral("/b"));
    // This profile has neither a stored folder nor a default one, which leaves the root.
    EXPECT_EQ(LastBackup(QStringLiteral("Other")), QStringLiteral("/"));
}

}  // namespace
