// The launcher and the tool containers as a user sees them, under a virtual display, with the
// scripted fake service answering the launcher's service check.

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/CToolTabBar.h"
#include "shell/containers/DialogToolContainer.h"
#include "framework/ToolKind.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/launcher/MainLauncher.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Opens the launcher with pages and tools on a virtual display and saves pictures of single
// windows or of the whole screen. Each test has its own settings sandbox, fake service and
// launcher, and lets events run for this long before a grab, so that layout and painting can catch
// up. The pictures are only checked for not being flat; tab counts and window positions are
// asserted separately.
constexpr int kSettleMs = 300;

class LauncherScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UseXcbPlatform();
        EnsureWidgetApplication();
    }
    void SetUp() override
    {
        // The ports must be set before the launcher is built, because its service check is
        // expected to have succeeded as soon as the constructor returns.
        FrameConnect::SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
        launcher = std::make_unique<MainLauncher>();
        ASSERT_TRUE(launcher->IsServiceAvailable());
        launcher->move(40, 40);
        launcher->show();
    }
    // The launcher goes first, while the fake service and the sandbox it uses still exist.
    void TearDown() override { launcher.reset(); }

    ProfileSandbox m_sandbox;
    testsupport::FakeTervoService m_service;
    std::unique_ptr<MainLauncher> launcher;
};

TEST_F(LauncherScreenshotTest, LauncherWithTwoConnectionTabs)
{
    launcher->CreatePage(-1, QString(), false);
    RunEventsFor(kSettleMs);
    // Two pages and the "+" tab.
    EXPECT_EQ(launcher->TabBar()->count(), 3);
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(launcher.get(), QStringLiteral("launcher"))));
}

TEST_F(LauncherScreenshotTest, ContainerWithTwoDockedTools)
{
    launcher->CreatePage(-1, QString(), false);
    for (int page = 0; page < 2; ++page) {
        // A tool is started for the current page, so selecting each tab first gives two terminals,
        // which share one container as its two tabs.
        launcher->TabBar()->setCurrentIndex(page);
        launcher->OnStartTool(ToolKindTerminal);
    }
    DialogToolContainer* terminal = launcher->Container(ToolKindTerminal);
    terminal->move(60, 160);
    RunEventsFor(kSettleMs);
    EXPECT_EQ(terminal->TabBar()->count(), 2);
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(terminal, QStringLiteral("container-tabs"))));
}

TEST_F(LauncherScreenshotTest, ScreenAfterCascade)
{
    for (int kind : {ToolKindTerminal, ToolKindEditor, ToolKindScope})
        launcher->OnStartTool(kind);
    launcher->findChild<QToolButton*>(QStringLiteral("ToolWindowCascade"))->click();
    RunEventsFor(kSettleMs);
    // Window 0 stands for the whole screen, so the picture shows how the windows lie relative to
    // each other.
    QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(IsFlatImage(screen));
    EXPECT_TRUE(
        screen.save(QDir(ScreenshotFolder()).filePath(QStringLiteral("containers-cascade.png"))));
}

// Large buttons on a screen 1366 pixels wide, and on a narrower one: the rows wrap and every
// button is shown.
TEST_F(LauncherScreenshotTest, LargeButtonsOnSmallScreens)
{
    launcher->CreatePage(-1, QString(), false);
    // The pages and the launcher's own buttons are switched separately.
    for (int page = 0; page < launcher->PageCount(); ++page)
        launcher->Page(page)->SetLargeIcons(true);
    launcher->ApplyLargeIcon(true);
    const struct {
        int screenWidth;
        const char* name;
    } cases[] = {{1366, "launcher-large-1366"}, {1024, "launcher-large-1024"}};
    for (const auto& row : cases) {
        // Leaves the launcher's left offset free on both sides: at x = 40, a 1366 pixel screen
        // gives a width of 1286 and a 1024 pixel one gives 944.
        launcher->resize(row.screenWidth - 2 * launcher->x(), launcher->height());
        // Comes after the resize, since the height that wrapped rows need depends on the width.
        launcher->OnMinHeight();
        RunEventsFor(kSettleMs);
        // If the buttons did not wrap, their minimum width could keep the window wider than was
        // asked for.
        EXPECT_LE(launcher->frameGeometry().width(), row.screenWidth);
        EXPECT_FALSE(IsFlatImage(SaveScreenshot(launcher.get(), QLatin1String(row.name))));
    }
}

// A container opened for the first time stands below the launcher, not over it.
TEST_F(LauncherScreenshotTest, ScreenWithANewContainerBesideTheLauncher)
{
    launcher->OnStartTool(ToolKindTerminal);
    RunEventsFor(kSettleMs);
    DialogToolContainer* terminal = launcher->Container(ToolKindTerminal);
    // The frame geometry includes the title bars, so these may not overlap either.
    EXPECT_FALSE(terminal->frameGeometry().intersects(launcher->frameGeometry()));
    QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(IsFlatImage(screen));
    EXPECT_TRUE(screen.save(
        QDir(ScreenshotFolder()).filePath(QStringLiteral("container-beside-launcher.png"))));
}

}  // namespace
