// A second start without program files, under a virtual display: it shows "Already Running",
// found by its title with xdotool, and ends with 0 once the box is closed. The test program's
// application object is the first instance.

#include "shell/platform/SingleApplication.h"

#include "suite/framework/EventLoopWait.h"
#include "suite/framework/ProfileSandbox.h"
#include "suite/framework/Screenshot.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kWindowWaitMs = 20000;

// The window id of the first window with this title, empty while there is none.
QString FindWindow(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), title});
    search.waitForFinished();
    return QString::fromLatin1(search.readAllStandardOutput())
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

TEST(AlreadyRunningTest, SecondStartWithoutFilesShowsTheBoxAndEnds)
{
    UseXcbPlatform();
    ProfileSandbox sandbox;
    int argc = 1;
    char name[] = "tervo-already-running-test";
    char* argv[] = {name, nullptr};
    SingleApplication first(argc, argv, QStringLiteral("TervoSuite"));
    ASSERT_FALSE(first.isRunning());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The box's platform objects are Qt's own at exit; the exit code is the program's.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(TERVO_SUITE_PROGRAM), {QStringLiteral("x.vxr.txt")});
    QString box;
    ASSERT_TRUE(WaitWithEvents(
        [&] { return !(box = FindWindow(QStringLiteral("Already Running"))).isEmpty(); },
        kWindowWaitMs));
    EXPECT_EQ(second.state(), QProcess::Running) << "waits for the user";
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                                  box, QStringLiteral("Return")});
    ASSERT_TRUE(
        WaitWithEvents([&] { return second.state() == QProcess::NotRunning; }, kWindowWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

}  // namespace
