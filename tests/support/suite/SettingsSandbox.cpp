/*
 * Builds a folder tree inside a temporary directory and redirects the process environment to it,
 * so code that looks up the user's folders afterwards, child processes included, lands in the
 * tree.
 */
#include "support/suite/SettingsSandbox.h"

#include <QDir>
#include <QFile>

namespace testsupport {

SettingsSandbox& SettingsSandbox::Instance()
{
    // Built on the first call, so the environment changes only then; destroyed at program exit,
    // when QTemporaryDir removes the tree.
    static SettingsSandbox sandbox;
    return sandbox;
}

SettingsSandbox::SettingsSandbox()
{
    const QDir root(m_root.path());
    for (const char* folder : {"config", "runtime", "data", "home", "documents"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder must be private, or Qt refuses it.
    QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", ConfigFolder().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", RuntimeFolder().toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
}

QString SettingsSandbox::ConfigFolder() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("config"));
}

QString SettingsSandbox::RuntimeFolder() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("runtime"));
}

}  // namespace testsupport
