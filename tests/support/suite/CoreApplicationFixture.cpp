/*
 * Creates the Qt application object on first use and runs its event loop in short slices until a
 * condition holds or a deadline passes.
 */
#include "support/suite/CoreApplicationFixture.h"

#include <QDeadlineTimer>
#include <QThread>

namespace testsupport {

namespace {
// Static storage, because QCoreApplication refers to argc and argv for as long as it lives.
int g_argc = 1;
char g_programName[] = "tervo-test";
char* g_argv[] = {g_programName, nullptr};
constexpr int kSliceMs = 5;
}  // namespace

QCoreApplication& CoreApplication()
{
    static QCoreApplication application(g_argc, g_argv);
    return application;
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    CoreApplication();
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Asked once more, so a condition met in the last slice still counts.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSliceMs);
        QThread::msleep(1);
    }
    return true;
}

void ProcessEventsFor(int ms)
{
    ProcessEventsUntil([] { return false; }, ms);
}

}  // namespace testsupport
