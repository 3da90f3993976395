#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class MainLauncher;
class SingleApplication;

// The program's start-up, shared by main and its tests.
namespace SuiteStartup {

constexpr int kStartupFilesDelayMs = 500;

// Names of the application object (organisation, domain, application).
void SetApplicationNames();
// Copies every key of the all-users settings file into the user's file when the user has none.
void SeedUserSettings();
// The program files among the arguments, in order, as absolute paths: the running instance
// that receives them has a working directory of its own.
QStringList ProgramFiles(const QStringList& arguments);
// Hands the files to a running instance, or builds and shows the launcher. The exit code when
// the program ends here (another instance runs, or the service does not), else nothing and the
// launcher is built and shown: the caller runs the event loop.
std::optional<int> Start(SingleApplication& application, const QStringList& arguments,
                         std::unique_ptr<MainLauncher>& launcher);

}  // namespace SuiteStartup
