/*
 * Prepares the program's names and settings and decides whether this process becomes the running
 * suite. Start either passes the program files to an instance that already runs, or builds the
 * launcher, shows it and schedules the opening of the files. Its result tells the caller to exit
 * with a code or to enter the event loop, which the delayed opening depends on.
 */
#include "shell/launcher/SuiteStartup.h"

#include "framework/ProductInfo.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "framework/SuiteResources.h"
#include "shell/launcher/MainLauncher.h"
#include "shell/platform/SingleApplication.h"
#include "settings/SettingsAccess.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

namespace {

const QString kOrganisation = QStringLiteral("Tervo");
const QString kApplication = QStringLiteral("TervoSuite2");
const QString kSettingsName = QStringLiteral("TervoSuite");
const QString kProgramSuffix = QStringLiteral(".vxr");

}  // namespace

namespace SuiteStartup {

void SetApplicationNames()
{
    QCoreApplication::setOrganizationName(kOrganisation);
    QCoreApplication::setOrganizationDomain(ProductInfo::OrganisationDomain());
    QCoreApplication::setApplicationName(
        QString(kApplication).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

void SeedUserSettings()
{
    // An existing user file is never touched, so the seeding can't overwrite a user's own choices.
    if (QFileInfo::exists(SettingsFilePath())) return;
    QSettings allUsers(QSettings::IniFormat, QSettings::SystemScope, kSettingsName, kSettingsName);
    // Without this, allKeys() would also return keys from the fallback locations that QSettings
    // searches, and they would be copied as well.
    allUsers.setFallbacksEnabled(false);
    const QStringList keys = allUsers.allKeys();
    if (keys.isEmpty()) return;
    SettingsAccess user;
    for (const QString& key : keys)
        user.setValue(key, allUsers.value(key));
    user.sync();
}

QStringList ProgramFiles(const QStringList& arguments)
{
    QStringList files;
    // The suffix is compared without regard to case, so "A.VXR" counts; other arguments are
    // dropped silently.
    for (const QString& argument : arguments)
        if (argument.endsWith(kProgramSuffix, Qt::CaseInsensitive))
            files << QFileInfo(argument).absoluteFilePath();
    return files;
}

std::optional<int> Start(SingleApplication& application, const QStringList& arguments,
                         std::unique_ptr<MainLauncher>& launcher)
{
    const QStringList files = ProgramFiles(arguments);
    if (application.isRunning()) {
        for (const QString& file : files)
            application.sendMessage(file);
        // Without files there is nothing to hand over, so the user is told why no new window
        // appears.
        if (files.isEmpty())
            QMessageBox::information(nullptr, QObject::tr("Already Running"),
                                     QObject::tr("Application already running"), QMessageBox::Ok);
        return 0;
    }
    RegisterSuiteMetaTypes();
    InitSuiteResources();
    launcher = std::make_unique<MainLauncher>();
    if (!launcher->IsServiceAvailable()) {
        // The caller gets a null pointer together with the exit code, never an unusable launcher.
        launcher.reset();
        return 0;
    }
    launcher->setWindowIcon(QIcon(QStringLiteral(":/icon/TervoSuite.ico")));
    launcher->show();
    launcher->AddStartupFiles(files);
    MainLauncher* shown = launcher.get();
    QObject::connect(&application, &SingleApplication::messageAvailable, shown,
                     &MainLauncher::OnExternalMsg);
    // The launcher is the timer's context object, so the call is dropped if it is destroyed before
    // the delay ends.
    QTimer::singleShot(kStartupFilesDelayMs, shown, &MainLauncher::OnLoadStartupVxrFiles);
    return std::nullopt;
}

}  // namespace SuiteStartup
