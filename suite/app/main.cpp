// TervoSuite: the launcher of the tool suite, one instance per user.

#include "shell/launcher/MainLauncher.h"
#include "shell/launcher/SuiteStartup.h"
#include "shell/platform/SingleApplication.h"

#include <memory>

namespace {
const QString kInstanceKey = QStringLiteral("TervoSuite");
}

int main(int argc, char** argv)
{
    SuiteStartup::SetApplicationNames();
    SuiteStartup::SeedUserSettings();
    SingleApplication application(argc, argv, kInstanceKey);
    // Declared after application, so it is destroyed first, while the application object still
    // exists.
    std::unique_ptr<MainLauncher> launcher;
    // An exit code from Start ends the process here; the event loop runs only when there is none.
    if (std::optional<int> exitCode =
            SuiteStartup::Start(application, application.arguments().mid(1), launcher))
        return *exitCode;
    return application.exec();
}
