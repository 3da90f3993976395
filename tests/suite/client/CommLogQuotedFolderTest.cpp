// A settings folder whose path holds '"' would end the quoted -commlog folder early and let the
// rest be read as options by the service: the log stays off for it. Own program, because Qt
// settles the settings folder once per process.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "client/records/ConnectionAddress.h"
#include "settings/SettingsPaths.h"

TEST(CommLogQuotedFolder, LogStaysOffForAFolderWithAQuote)
{
    QTemporaryDir root;
    const QString config = QDir(root.path()).filePath(QStringLiteral("a\" -s \"b"));
    ASSERT_TRUE(QDir().mkpath(config));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    ASSERT_TRUE(SettingsFolder().contains(QLatin1Char('"')));
    const QString connection = QStringLiteral("eth:tcp:10.0.0.2:23");
    EXPECT_EQ(AppendCommLogOption(connection, true), connection);
}
