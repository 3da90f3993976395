// The Editor with the real service and the simulated controller, in a private network namespace:
// its device actions follow the page's client; its help request reaches the help viewer's port.

#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/ToolEditor.h"

#include "client/channel/CTervoClient.h"
#include "framework/CHelpLauncher.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/PrivateNetwork.h"
#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

const char* const kDeviceActions[] = {"actionDownloadProgram", "actionUploadProgram",
                                      "actionDownloadArray",   "actionUploadArray",
                                      "actionExecuteProgram",  "actionStopProgram"};

bool DeviceActionsEnabled(const ToolEditor* editor, bool enabled)
{
    for (const char* name : kDeviceActions)
        if (editor->Action(name)->isEnabled() != enabled) return false;
    return true;
}

using EditorEndToEndNetnsTest = ToolFixture;

TEST_F(EditorEndToEndNetnsTest, TheDeviceActionsFollowThePagesClient)
{
    auto* editor = StartTool<ToolEditor>(ToolKindEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return DeviceActionsEnabled(editor, true); }));
    EXPECT_EQ(editor->Tabs()->count(), 1);

    // A transfer holds the controller: the whole window waits for it.
    CTervoClient* client = Page()->GetClient();
    client->OnRequestDisableCmd();
    EXPECT_TRUE(WaitUntil([&] { return !editor->isEnabled(); }));
    client->OnRequestEnableCmd();
    EXPECT_TRUE(WaitUntil([&] { return editor->isEnabled(); }));
    EXPECT_TRUE(DeviceActionsEnabled(editor, true));

    Page()->Disconnect();
    EXPECT_TRUE(WaitUntil([&] { return DeviceActionsEnabled(editor, false); }));
    EXPECT_FALSE(editor->Action("actionDownloadProject")->isEnabled());
    // Without a connection the documents still work.
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(editor->Action("actionNewVxr")->isEnabled());
}

TEST(EditorHelpNetnsTest, EditorHelpAsksTheViewerForTheEditorsPage)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    QUdpSocket viewer;
    ASSERT_TRUE(viewer.bind(QHostAddress(QHostAddress::LocalHost), CHelpLauncher::kDefaultPort));
    ToolEditor editor;
    editor.HelpLauncher()->SetViewerPath(QStringLiteral("/nonexistent/tervo-help"));
    editor.Action("actionEditorHelp")->trigger();
    QStringList texts;
    // The launcher first asks whether the viewer runs; the answer lets the request follow.
    EXPECT_TRUE(WaitWithEvents([&] {
        while (viewer.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = viewer.receiveDatagram();
            texts.append(QString::fromLatin1(datagram.data()));
            viewer.writeDatagram(datagram.data(), datagram.senderAddress(), datagram.senderPort());
        }
        return texts.contains(QStringLiteral("TERVOSUITE$DEV_HELP$1#Editor##MENU:EDITOR"));
    })) << texts.join(QLatin1Char('|')).toStdString();
}

}  // namespace
