// The ToolSystem stand-in.

#include "tools/config/ToolSystem.h"

#include "suite/framework/StandInChecks.h"
#include "suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolSystem tool;
    CheckStandInTool(tool, 6);
}

}  // namespace
