// The tool fixture itself, end to end: a stand-in tool made by its container for the connected
// page, the simulator's switches at start and while it runs, its own output reaching the tool's
// client, and the transcript of what the tool's client sent.

#include "support/suite/endtoend/ToolFixture.h"

#include "client/channel/CTervoClient.h"
#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/CToolTabBar.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "framework/ToolKind.h"
#include "tools/program/terminal/ToolTerminal.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/RecordingTool.h"

#include <QObject>

namespace {

// The serial number the simulator starts with in these tests; the page's status shows it.
const QString kSerial = QStringLiteral("4711");

using ToolFixtureTest = ToolFixture;

TEST_F(ToolFixtureTest, TheContainerMakesTheToolForTheConnectedPage)
{
    ASSERT_TRUE(StartSimulator({QStringLiteral("--serial"), kSerial}));
    auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
    ASSERT_NE(terminal, nullptr);

    EXPECT_EQ(Container()->DockedTool(Page()->GetConnectionStatus().window), terminal);
    EXPECT_TRUE(Container()->isVisible());
    EXPECT_EQ(Container()->TabBar()->count(), 1);
    // The tool serves the page: its status, the page's connected client and worker.
    const ConnectionStatus status = terminal->GetConnectionStatus();
    EXPECT_EQ(status.window, Page()->GetConnectionStatus().window);
    EXPECT_TRUE(status.status.contains(QStringLiteral("127.0.0.2"))) << status.status.toStdString();
    EXPECT_TRUE(status.status.endsWith(kSerial)) << status.status.toStdString();
    EXPECT_TRUE(terminal->IsClientConnected());
    EXPECT_TRUE(terminal->IsCmdEnabled());
    EXPECT_EQ(Container()->TabBar()->tabText(0), status.DisplayText());
    // A second press of the button brings the same tool back.
    EXPECT_EQ(StartTool(ToolKindTerminal), terminal);
    EXPECT_TRUE(Answerer().Records().isEmpty());
}

TEST_F(ToolFixtureTest, ATestsOwnToolGetsWhatTheLauncherHandsATool)
{
    ToolFactory::SetCreator(
        [](int kind, QWidget* parent) { return new RecordingTool(kind, parent); });
    auto* tool = StartTool<RecordingTool>(ToolKindScope);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->Client(), Page()->GetClient());
    EXPECT_EQ(tool->Worker(), Page()->GetWorker());
    EXPECT_TRUE(tool->DeviceInfoLoaded());
    EXPECT_EQ(tool->Controller().name, Page()->GetControllerInfo().name);
    EXPECT_TRUE(tool->Connected());

    // Its requests for channels are answered with the page.
    emit tool->FireRequestAllChannel(tool);
    ASSERT_EQ(tool->lastChannels.size(), 1);
    EXPECT_EQ(tool->lastChannels.first().client, Page()->GetClient());
    EXPECT_EQ(tool->lastChannels.first().status.window, Page()->GetConnectionStatus().window);
    emit tool->FireRequestCmdChannel(tool, {Page()->GetConnectionStatus().window + 1});
    EXPECT_TRUE(tool->lastChannels.isEmpty());

    // A disconnect of the page reaches the tool.
    Page()->Disconnect();
    EXPECT_TRUE(WaitUntil([&] { return !tool->Connected(); }));
}

// Output on the controller's own account, as the tool's client receives it.
TEST_F(ToolFixtureTest, TheSimulatorsOwnOutputReachesTheToolsClient)
{
    ASSERT_NE(StartTool(ToolKindTerminal), nullptr);
    CTervoClient* client = Page()->GetClient();
    QString messages;
    QList<long> interrupts;
    QByteArray unexpected;
    QObject receiver;
    QObject::connect(
        client, &CTervoClient::EventMessage, &receiver,
        [&](TervoId, QString text) { messages += text; }, Qt::QueuedConnection);
    QObject::connect(
        client, &CTervoClient::EventInterrupt, &receiver,
        [&](TervoId, long status) { interrupts << status; }, Qt::QueuedConnection);
    QObject::connect(
        client, &CTervoClient::EventGeneric, &receiver,
        [&](TervoEvent event, TervoId, TervoError, QByteArray data) {
            if (event == tervo::EVT_UNEXPECTED_REPLY) unexpected += data;
        },
        Qt::QueuedConnection);

    const struct {
        const char* what;
        std::function<bool()> inject;
        std::function<bool()> arrived;
    } cases[] = {
        {"message", [&] { return Simulator().SendMessage("AXIS A STOPPED\r\n"); },
         [&] { return messages.contains(QStringLiteral("AXIS A STOPPED")); }},
        {"interrupt", [&] { return Simulator().RaiseInterrupt(0xD5); },
         [&] { return interrupts.contains(0xD5); }},
        {"unsolicited line", [&] { return Simulator().SendUnsolicitedLine("stray:"); },
         [&] { return unexpected.contains("stray:"); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ASSERT_TRUE(testCase.inject());
        EXPECT_TRUE(WaitUntil(testCase.arrived));
    }
}

TEST_F(ToolFixtureTest, BehaviourChangesWhileRunningAndTheTranscriptShowsWhatWasSent)
{
    ASSERT_NE(StartTool(ToolKindTerminal), nullptr);
    CTervoClient* client = Page()->GetClient();
    Simulator().ClearTranscript();
    QByteArray reply;
    ASSERT_EQ(client->SendCommand(QByteArrayLiteral("MG 42\r"), reply), 0);
    EXPECT_TRUE(reply.contains("42")) << reply.toStdString();
    EXPECT_TRUE(Simulator().WaitForReceived("MG 42\r"));
    EXPECT_TRUE(Simulator().Transcript().contains(QStringLiteral("MG 42\\r")))
        << Simulator().Transcript().toStdString();

    // The controller refuses what it answered a moment ago.
    Simulator().ChangeBehaviour(
        [](ctlsim::SimBehaviour& behaviour) { behaviour.RefusedCommands.insert("MG"); });
    client->SendCommand(QByteArrayLiteral("MG 43\r"), reply);
    EXPECT_TRUE(reply.startsWith('?')) << reply.toStdString();
    EXPECT_TRUE(Simulator().WaitForReceived("MG 43\r"));
}

}  // namespace
