// The Watch and Source stand-ins.

#include "tools/monitor/ToolSource.h"
#include "tools/monitor/ToolWatch.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(MonitorStandInWidgetTest, KindsAndSharedActions)
{
    EnsureWidgetApplication();
    ToolWatch watch;
    CheckStandInTool(watch, 4);
    ToolSource source;
    CheckStandInTool(source, 7);
}

TEST(MonitorStandInWidgetTest, WatchRedocksByItsSecondName)
{
    EnsureWidgetApplication();
    ToolWatch watch;
    QSignalSpy redockRequests(&watch, &CTervoTool::FireRedockFloatTool);
    watch.on_actionRedock_triggered();
    EXPECT_EQ(redockRequests.count(), 1);
}

}  // namespace
