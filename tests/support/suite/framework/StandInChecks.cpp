#include "support/suite/framework/StandInChecks.h"

#include "framework/StandInTool.h"
#include "framework/ToolKind.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

void CheckStandInTool(StandInTool& tool, int kind)
{
    SCOPED_TRACE(ToolKindKey(kind).toStdString());
    EXPECT_EQ(tool.GetToolKind(), kind);
    EXPECT_EQ(tool.windowTitle(), ToolKindTitle(kind));
    for (const char* name :
         {"actionRedock", "actionExit", "actionTervoSuiteHelp", "actionProvideFeedback",
          "actionMainWebPage", "actionEmailSupport", "actionAbout"})
        EXPECT_NE(tool.findChild<QAction*>(QLatin1String(name)), nullptr) << name;

    QAction* redock = tool.RedockAction();
    EXPECT_FALSE(redock->isVisible());
    tool.SetFloating(true);
    EXPECT_TRUE(redock->isVisible());
    tool.SetFloating(false);
    EXPECT_FALSE(redock->isVisible());

    // A spy records only what is emitted after it is made, so both must exist before the triggers.
    QSignalSpy closeRequests(&tool, &CTervoTool::FireCloseTool);
    QSignalSpy redockRequests(&tool, &CTervoTool::FireRedockFloatTool);
    tool.findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
    // Redock is hidden again by now; trigger() must reach its slot all the same.
    redock->trigger();
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_EQ(redockRequests.count(), 1);

    const QLabel* page = tool.findChild<QLabel*>(QStringLiteral("LabelStandIn"));
    // The assertion returns from this helper only, so a missing label is never dereferenced and
    // the caller carries on.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(),
              QStringLiteral("The %1 tool is not built yet.").arg(ToolKindTitle(kind)));

    ConnectionStatus status;
    status.window = 5;
    tool.SetConnectionInfo(status);
    EXPECT_EQ(tool.GetConnectionStatus().window, 5);
}
