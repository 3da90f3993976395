// The ToolTuner stand-in.

#include "tools/tuner/ToolTuner.h"

#include "suite/framework/StandInChecks.h"
#include "suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(TunerStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolTuner tool;
    CheckStandInTool(tool, 5);
}

}  // namespace
