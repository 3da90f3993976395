// The ToolScope stand-in.

#include "tools/scope/ToolScope.h"

#include "suite/framework/StandInChecks.h"
#include "suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(ScopeStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolScope tool;
    CheckStandInTool(tool, 3);
}

}  // namespace
