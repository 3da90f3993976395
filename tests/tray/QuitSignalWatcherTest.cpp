// SIGINT and SIGTERM reach the event loop as FireQuitRequested, and the watcher leaves the
// process's signal handling as it found it.

#include <csignal>

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tray/QuitSignalWatcher.h"

namespace {

// An upper limit for one wait, not a delay: wait() returns once the signal has been emitted.
constexpr int kWaitMs = 5000;

// A signal handler may portably write this type. Zero means the handler has not run, as no signal
// has that number.
volatile std::sig_atomic_t g_previousHandlerRan = 0;
void PreviousHandler(int signalNumber)
{
    g_previousHandlerRan = signalNumber;
}

// The watcher's socket notifier needs an application's event dispatcher, so one application is
// made before the first test and shared by the suite.
class QuitSignalWatcherTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "QuitSignalWatcherTest";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
};

TEST_F(QuitSignalWatcherTest, EachQuitSignalArrivesInTheEventLoop)
{
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        QuitSignalWatcher watcher;
        ASSERT_TRUE(watcher.IsWatching());
        QSignalSpy quitRequests(&watcher, &QuitSignalWatcher::FireQuitRequested);
        // raise() returns only after the handler has run, so the number is already in the pipe
        // when the count is checked.
        ASSERT_EQ(std::raise(signalNumber), 0);
        // The handler must not have emitted anything itself: only the loop may.
        EXPECT_EQ(quitRequests.count(), 0);
        // Running the loop lets the notifier see the pipe and call OnPipeReadable, which emits the
        // signal.
        ASSERT_TRUE(quitRequests.wait(kWaitMs));
        EXPECT_EQ(quitRequests.at(0).at(0).toInt(), signalNumber);
    }
}

TEST_F(QuitSignalWatcherTest, SignalsBeforeTheLoopRunsAreAllDelivered)
{
    QuitSignalWatcher watcher;
    QSignalSpy quitRequests(&watcher, &QuitSignalWatcher::FireQuitRequested);
    std::raise(SIGTERM);
    std::raise(SIGINT);
    std::raise(SIGTERM);
    // OnPipeReadable drains the pipe in one call, so a single wait can collect all three. A
    // timeout ends the loop too, and the assertion below then reports the shortfall.
    while (quitRequests.count() < 3 && quitRequests.wait(kWaitMs)) {
    }
    ASSERT_EQ(quitRequests.count(), 3);
    // Each raise() writes its own byte, so the second SIGTERM is not merged with the first and the
    // order is kept.
    EXPECT_EQ(quitRequests.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(quitRequests.at(1).at(0).toInt(), SIGINT);
    EXPECT_EQ(quitRequests.at(2).at(0).toInt(), SIGTERM);
}

TEST_F(QuitSignalWatcherTest, DestructionPutsBackThePreviousHandlers)
{
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        // A recognisable handler goes in before the watcher is made. Under the default action, the
        // raise() after the watcher's destruction would end the test program.
        struct sigaction previous {};
        previous.sa_handler = PreviousHandler;
        sigemptyset(&previous.sa_mask);
        struct sigaction original {};
        ASSERT_EQ(::sigaction(signalNumber, &previous, &original), 0);

        g_previousHandlerRan = 0;
        {
            // The inner scope destroys the watcher, and with it restores the handlers, before the
            // second raise().
            QuitSignalWatcher watcher;
            QSignalSpy quitRequests(&watcher, &QuitSignalWatcher::FireQuitRequested);
            std::raise(signalNumber);
            EXPECT_TRUE(quitRequests.wait(kWaitMs));
            EXPECT_EQ(g_previousHandlerRan, 0);
        }
        std::raise(signalNumber);
        EXPECT_EQ(g_previousHandlerRan, signalNumber);

        ::sigaction(signalNumber, &original, nullptr);
    }
}

}  // namespace
