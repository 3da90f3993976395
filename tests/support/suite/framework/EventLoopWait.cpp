/*
 * Alternates between handling Qt events and testing a condition, so that timers, signals and
 * queued calls can bring it about while the caller waits.
 */
#include "support/suite/framework/EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
constexpr int kPollMs = 5;
}

bool WaitWithEvents(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
        if (condition()) return true;
        QThread::msleep(kPollMs);
    }
    // One last test catches a change during the final sleep; with a timeout of 0 it is the only
    // one.
    return condition();
}

void RunEventsFor(int milliseconds)
{
    WaitWithEvents([] { return false; }, milliseconds);
}
