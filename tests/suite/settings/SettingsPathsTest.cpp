// The settings file lives in the user's XDG configuration folder; the communication logs go
// beside it.

#include <gtest/gtest.h>

#include <QDir>

#include "settings/SettingsPaths.h"
#include "support/suite/SettingsSandbox.h"

TEST(SettingsPaths, FileAndFolderFollowTheUsersConfigurationFolder)
{
    const testsupport::SettingsSandbox& sandbox = testsupport::SettingsSandbox::Instance();
    const QString expectedFolder =
        QDir(sandbox.ConfigFolder()).filePath(QStringLiteral("TervoSuite"));
    EXPECT_EQ(SettingsFilePath(), QDir(expectedFolder).filePath(QStringLiteral("TervoSuite.ini")));
    EXPECT_EQ(SettingsFolder(), expectedFolder);
    EXPECT_FALSE(QFile::exists(SettingsFilePath()));  // asking for the path creates nothing
}
