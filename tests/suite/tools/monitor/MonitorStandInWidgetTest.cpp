// The Viewer stand-in.

#include "tools/monitor/ToolViewer.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(MonitorStandInWidgetTest, KindsAndSharedActions)
{
    EnsureWidgetApplication();
    ToolViewer viewer;
    CheckStandInTool(viewer, 2);
}

}  // namespace
