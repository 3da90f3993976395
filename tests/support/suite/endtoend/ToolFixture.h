#pragma once
// ToolFixture: the end-to-end fixture of a tool. A test gets the tool as a user has it after
// pressing the tool's button on a connected dashboard page:
//  - the real service in a child program (test-service-host) and the simulated controller in
//    this process (SimulatedController) on 127.0.0.2, both in the test program's private
//    network namespace;
//  - a settings sandbox (ProfileSandbox: the suite's data files, the user's folders and
//    settings in a temporary home) and a modal answerer (ModalAnswerer: no message box blocks);
//  - a dashboard page (WidgetTervoDashBoard) connected to "eth:tcp:127.0.0.2:23", with the
//    controller's description read;
//  - the tool's container (DialogToolContainer), which makes the tool through ToolFactory for
//    the page and hands it the page's client and transfer worker, its status and controller
//    description, as the launcher does; the fixture answers the container's requests for
//    command channels with the page's, as the launcher does;
//  - the simulator's switches, output of its own (messages, interrupts, unsolicited lines) and
//    transcript; screenshots of the container.
//
// Name the test file *NetnsTest.cpp (offscreen), or *NetnsScreenshotTest.cpp for pictures
// (under a virtual display; use ToolScreenshotFixture there). Without a private network the
// test skips. The folder's tests link TervoEndToEndTestSupport, for instance
//   tervo_add_test_folder(. LIBS TervoToolsProgram TervoEndToEndTestSupport)
// For example:
//
//   #include "support/suite/endtoend/ToolFixture.h"
//   #include "tools/program/terminal/ToolTerminal.h"
//
//   using TerminalEndToEndTest = ToolFixture;
//
//   TEST_F(TerminalEndToEndTest, ShowsWhatAProgramPrints)
//   {
//       auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
//       ASSERT_NE(terminal, nullptr);
//       ASSERT_TRUE(Simulator().SendMessage("AXIS A STOPPED\r\n"));
//       // ScreenText: the test's own reading of what the terminal shows
//       EXPECT_TRUE(WaitUntil([&] { return ScreenText(terminal).contains("AXIS A STOPPED"); }));
//   }
//
//   TEST_F(TerminalEndToEndTest, SendsTheCommandOfAKey)
//   {
//       auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
//       Simulator().ClearTranscript();           // only what the step sends
//       ... the user types "TP" and Enter ...
//       EXPECT_TRUE(Simulator().WaitForReceived("TP\r")) << Simulator().Transcript().toStdString();
//   }
//
// The steps: StartTool starts what is not running yet, in this order: the simulator, the
// service, the page's connection, then the tool. A test takes an earlier step itself when it
// needs something of it:
//   UsePciCard()              the page reaches the simulator as a PCI card
//   StartSimulator(switches)  tervo-sim's switches at start: "--model", "--serial",
//                             "--revision", "--tm", "--program-limits", "--refuse", ...; the
//                             behaviour can also change later (Simulator().ChangeBehaviour);
//                             "--serial-port pty" puts it on a serial line: then
//                             SetPageConnection(Simulator().SerialConnection()) before the page
//                             connects
//   StartService()            the service host
//   ConnectPage()             the page connects and reads the controller's description
//   StartTool(kind)           the container of the kind makes the page's tool and shows it
// A failing step adds a test failure and returns false or null: ASSERT on it. The page's own
// buttons and calls (Page()->Disconnect(), Connect, Reconnect, Abort) and the simulator's link
// (Simulator().Controller().DropLink()) take the tool through the states a user meets.
//
// A test that wants a tool of its own making (a recording tool, a tool with a test seam) puts a
// creator into ToolFactory::SetCreator before StartTool; the fixture takes it out again.
//
// Threads: everything here runs in the test's (GUI) thread. The client calls of the page and of
// the tools block that thread as in the suite; the simulator answers from threads of its own and
// the service from its own process, so nothing waits on the test thread. Waits run the event loop.
//
// Teardown closes in the launcher's order: the container and its tools first (they borrow the
// page's client), the page (it disconnects), the service, then the simulator.

#include "support/suite/endtoend/ServiceHostProcess.h"
#include "support/suite/endtoend/SimulatedController.h"

#include "framework/ToolKind.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class CTervoTool;
class DialogToolContainer;
class ModalAnswerer;
class ProfileSandbox;
class QWidget;
class WidgetTervoDashBoard;

class ToolFixture : public ::testing::Test
{
protected:
    enum class Display {
        Offscreen,
        Screen
    };

    static constexpr int kConnectWaitMs = 20000;  // the service's connect and the page's reads

    explicit ToolFixture(Display display = Display::Offscreen);
    ~ToolFixture() override;

    // The application (xcb for a screenshot fixture), the sandbox and the answerer; skips the
    // test without a private network namespace. Starts nothing else.
    void SetUp() override;
    void TearDown() override;

    // The steps (see above); each is done once, a second call returns what the first made.
    bool StartSimulator(const QStringList& switches = {});
    bool StartService();
    bool ConnectPage();
    CTervoTool* StartTool(int kind);
    // StartTool, and the tool as its class (null when the factory made another class).
    template <typename Tool>
    Tool* StartTool(int kind)
    {
        return qobject_cast<Tool*>(StartTool(kind));
    }

    // What the steps made; null (or not running) before their step.
    SimulatedController& Simulator() { return m_simulator; }
    ServiceHostProcess& Service() { return m_service; }
    WidgetTervoDashBoard* Page() const { return m_page.get(); }
    DialogToolContainer* Container() const { return m_container.get(); }
    // The page's tool in the container (docked, floating or closed); null before StartTool.
    CTervoTool* Tool() const;
    ModalAnswerer& Answerer() { return *m_answerer; }
    ProfileSandbox& Sandbox() { return *m_sandbox; }
    // The connection string the page connects to.
    QString Connection() const { return m_connection; }
    // Another one for the page, before ConnectPage (a serial simulator's SerialConnection()).
    void SetPageConnection(const QString& connection) { m_connection = connection; }
    // The simulator becomes a PCI card (kPciCard, in a device-name folder of the fixture's own)
    // and the page connects to it through the service's PCI driver, "pci:HXPCI0". Call before
    // the first step.
    void UsePciCard();
    static constexpr const char* kPciCard = "HXPCI0";

    // Runs the event loop until the condition holds; false after timeoutMs.
    static bool WaitUntil(const std::function<bool()>& condition,
                          int timeoutMs = SimulatedController::kWaitMs);

    // Saves the picture of a window (by default the container, with what else is shown: an open
    // menu, a dialog) as build/test/screenshots/<name>.png and returns it; fails the test when it
    // is one flat colour. Under ToolScreenshotFixture it is what the screen shows.
    QImage Screenshot(const QString& name, QWidget* window = nullptr,
                      const QList<QWidget*>& alsoShown = {});

private:
    void ConnectPageToContainer();
    void AnswerChannelRequest(CTervoTool* tool);

    Display m_display;
    SimulatedController m_simulator;
    ServiceHostProcess m_service;
    std::unique_ptr<ProfileSandbox> m_sandbox;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<WidgetTervoDashBoard> m_page;
    std::unique_ptr<DialogToolContainer> m_container;
    bool m_connected = false;
    QString m_connection = QString::fromLatin1(SimulatedController::kTcpConnection);
    QStringList m_frontEndSwitches;
    std::unique_ptr<QTemporaryDir> m_deviceFolder;
    QByteArray m_previousDeviceFolder;
};

// The same under a virtual display (xcb), for *NetnsScreenshotTest.cpp.
class ToolScreenshotFixture : public ToolFixture
{
protected:
    ToolScreenshotFixture() : ToolFixture(Display::Screen) {}
};
