// The Source tool with a real client against the scripted fake service: "LV" and "LA" in turn,
// once a second, only while the tool is seen and commands are enabled.

#include "tools/monitor/source/ToolSource.h"

#include "ScriptedPage.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 5000;

// Runs the event loop until the page has seen count commands, or the wait ends.
bool WaitForCommands(const ScriptedPage& page, int count)
{
    QDeadlineTimer deadline(kWaitMs);
    while (page.Commands().size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return page.Commands().size() >= count;
}

TEST(ToolSourceClientWidgetTest, ListsInTurnWhileSeenAndEnabled)
{
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ScriptedPage page(1, "eth:tcp:127.0.0.2:23");
    page.Answer(QByteArrayLiteral("LV\r"),
                QByteArrayLiteral(" a= 1.0000\r\n speed= 100.0000\r\n:"));
    page.Answer(QByteArrayLiteral("LA\r"), QByteArrayLiteral(" POS[3]\r\n:"));
    ToolSource source;
    source.SetViewState(CTervoTool::ViewHidden);
    source.SetClient(&page.client, &page.worker);
    source.SetConnectionInfo(page.record.status);
    ControllerInfo model;
    model.flag = 1;
    source.SetDeviceInfo(model, CommandNameSet());
    source.OnReloadCurrentDeviceInfo();
    ASSERT_TRUE(source.RefreshTimerRunning());

    // Hidden for more than one tick: nothing is sent.
    QDeadlineTimer hidden(ToolSource::kRefreshPeriodMs + 200);
    while (!hidden.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(page.Commands().isEmpty());

    source.SetViewState(CTervoTool::ViewShown);
    ASSERT_TRUE(WaitForCommands(page, 2));
    EXPECT_EQ(page.Commands(), (QStringList{QStringLiteral("LV\r"), QStringLiteral("LA\r")}));
    QTreeWidgetItem* variables = source.Tree()->topLevelItem(0);
    ASSERT_EQ(variables->childCount(), 2);
    EXPECT_EQ(variables->child(1)->text(ToolSource::ColumnKey), QStringLiteral("speed"));
    QTreeWidgetItem* arrays = source.Tree()->topLevelItem(1);
    ASSERT_EQ(arrays->childCount(), 1);
    EXPECT_EQ(arrays->child(0)->text(ToolSource::ColumnKey), QStringLiteral("POS [-3]"));
    source.SetClient(nullptr, nullptr);
}

}  // namespace
