#pragma once
// Points every per-user folder of the suite (XDG config, runtime and data folders, HOME) at a
// temporary folder for the life of the test program, so no test reads or writes the user's own
// settings. Qt remembers the settings folder once it has been used: the sandbox must be set up
// before the first settings object of the program, so use it through Instance() at the start
// of a test.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SettingsSandbox
{
public:
    static SettingsSandbox& Instance();

    QString Root() const { return m_root.path(); }
    QString ConfigFolder() const;
    QString RuntimeFolder() const;

private:
    SettingsSandbox();
    QTemporaryDir m_root;
};

}  // namespace testsupport
