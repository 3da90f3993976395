// The ToolSystem stand-in.

#include "tools/config/ToolSystem.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

// Builds a ToolSystem and hands it to CheckStandInTool with 6; the application must exist before
// the widget.
TEST(ConfigStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolSystem tool;
    CheckStandInTool(tool, 6);
}

}  // namespace
