// The ToolScope stand-in.

#include "tools/scope/ToolScope.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(ScopeStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolScope tool;
    CheckStandInTool(tool, 3);
}

}  // namespace
