// The ToolSystem stand-in.

#include "tools/config/ToolSystem.h"

#include "StandInChecks.h"
#include "WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolSystem tool;
    CheckStandInTool(tool, 6);
}

}  // namespace
