#pragma once
// TwoControllerLauncher: the whole launcher with its real tools, and two simulated controllers,
// for tools that follow every connection page at once (the Watch). In the test program's
// private network namespace:
//  - the real service in its host program (test-service-host --no-simulator);
//  - two SimulatedControllers in this process, the first on 127.0.0.2 and the second on
//    127.0.0.3 (each with its own transcript, switches and output);
//  - a settings sandbox and a modal answerer;
//  - MainLauncher, whose tools the real ToolFactory makes.
// ConnectPages() connects the launcher's first page to the first controller and a second page
// (as the "+" tab makes it) to the second. StartTool(kind, page) presses the tool's button with
// that page current, as a user does.
//
// Name the test file *NetnsTest.cpp (offscreen) or *NetnsScreenshotTest.cpp (under a virtual
// display: pass Display::Screen). Without a private network the test skips.
//
//   class WatchNetnsTest : public TwoControllerLauncher {};
//   TEST_F(WatchNetnsTest, ...)
//   {
//       ASSERT_TRUE(StartControllers({"--model", "VXR4080"}, {"--model", "VXR2040"}));
//       ASSERT_TRUE(ConnectPages());
//       auto* watch = StartTool<ToolWatch>(ToolKindWatch, 0);
//       EXPECT_TRUE(Controller(1).WaitForReceived("DR 25\r"));
//   }
//
// Teardown closes the launcher (its tools first), then the service, then the controllers.

#include "support/suite/endtoend/ServiceHostProcess.h"
#include "support/suite/endtoend/SimulatedController.h"

#include "framework/ToolKind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

class CTervoTool;
class DialogToolContainer;
class MainLauncher;
class ModalAnswerer;
class ProfileSandbox;
class WidgetTervoDashBoard;

class TwoControllerLauncher : public ::testing::Test
{
protected:
    enum class Display {
        Offscreen,
        Screen
    };
    static constexpr const char* kSecondAddress = "127.0.0.3";
    static constexpr const char* kSecondTcpConnection = "eth:tcp:127.0.0.3:23";
    static constexpr int kConnectWaitMs = 20000;

    explicit TwoControllerLauncher(Display display = Display::Offscreen);
    ~TwoControllerLauncher() override;

    void SetUp() override;
    void TearDown() override;

    // Starts both controllers with tervo-sim's switches (their addresses are the fixture's),
    // the service and the launcher; false with a test failure when one does not come up.
    bool StartControllers(const QStringList& firstSwitches = {},
                          const QStringList& secondSwitches = {});
    // Page 0 connects to the first controller, a new page 1 to the second; true once both are
    // connected and have read their controller's description.
    bool ConnectPages();
    // The connection string of controller 0 or 1.
    static QString Connection(int controller);

    SimulatedController& Controller(int index) { return m_controllers[std::size_t(index)]; }
    MainLauncher* Launcher() const { return m_launcher.get(); }
    WidgetTervoDashBoard* Page(int index) const;
    // The window id of a page (what drag texts and the Watch's rows carry).
    int Window(int page) const;
    DialogToolContainer* Container(int kind) const;
    // Presses the tool's button with the page current; the page's tool in its container.
    CTervoTool* StartTool(int kind, int page);
    template <typename Tool>
    Tool* StartTool(int kind, int page)
    {
        return qobject_cast<Tool*>(StartTool(kind, page));
    }
    // A command through a page's own client, as a user's terminal would send it; the reply
    // cleaned of its prompt. False when the controller refuses it.
    bool SendThroughPage(int page, const QByteArray& command, QString* reply = nullptr);

    static bool WaitUntil(const std::function<bool()>& condition,
                          int timeoutMs = SimulatedController::kWaitMs);

private:
    Display m_display;
    // Declared first, so that they end last: the service's device threads talk to them.
    std::array<SimulatedController, 2> m_controllers;
    ServiceHostProcess m_service;
    std::unique_ptr<ProfileSandbox> m_sandbox;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<MainLauncher> m_launcher;
};
