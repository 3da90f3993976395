/*
 * Redirects the places where settings and documents are looked up to a temporary folder, through
 * environment variables and QSettings' own paths. The constructor must run before the code under
 * test opens its settings. Reading and writing the settings file both go through SettingsFile(),
 * so a test touches the same file as the program.
 */
#include "support/suite/framework/ProfileSandbox.h"

#include "settings/SettingsPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Seconds since the epoch, to which the write count is added: the first write is stamped
// 1000000001, the second 1000000002.
constexpr qint64 kFirstWriteTime = 1000000000;

void SetEnv(const char* name, const QString& value)
{
    setenv(name, QFile::encodeName(value).constData(), 1);
}

}  // namespace

// HOME is read in the initialiser, before the body changes it, so that the destructor can restore
// it.
ProfileSandbox::ProfileSandbox() : m_savedHome(qgetenv("HOME"))
{
    EXPECT_TRUE(m_root.isValid());
    const QDir root(m_root.path());
    for (const char* folder : {"home/Documents", "config", "runtime", "system"})
        root.mkpath(QLatin1String(folder));
    // A runtime directory must be accessible to its owner alone, as the XDG base directory
    // specification demands.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetEnv("HOME", root.filePath(QStringLiteral("home")));
    SetEnv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")));
    SetEnv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
    SetEnv("XDG_DOCUMENTS_DIR", root.filePath(QStringLiteral("home/Documents")));
    // A value that is already set is kept, so a test can choose its own data folder by setting it
    // before the sandbox is made.
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        SetEnv("TERVO_DATA_DIR",
               qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/data"));
    // QSettings::setPath has no effect on QSettings objects that already exist.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       root.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       root.filePath(QStringLiteral("system")));
}

ProfileSandbox::~ProfileSandbox()
{
    setenv("HOME", m_savedHome.constData(), 1);
}

QString ProfileSandbox::SettingsFile() const
{
    return SettingsFilePath();
}

QByteArray ProfileSandbox::SettingsBytes() const
{
    QFile file(SettingsFile());
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void ProfileSandbox::WriteSettings(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    QFile file(SettingsFile());
    // On failure this leaves only WriteSettings; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    // The bytes must reach the file before its time is set, or writing them later would change the
    // stamp again.
    file.flush();
    // QSettings keeps a parsed file until its size or time stamp changes: two writes of the same
    // size within one millisecond would read as the first. Each write gets a time of its own.
    file.setFileTime(QDateTime::fromSecsSinceEpoch(kFirstWriteTime + ++m_writeCount),
                     QFileDevice::FileModificationTime);
}
