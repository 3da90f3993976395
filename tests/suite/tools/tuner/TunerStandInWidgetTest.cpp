// The ToolTuner stand-in.

#include "tools/tuner/ToolTuner.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(TunerStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolTuner tool;
    CheckStandInTool(tool, 5);
}

}  // namespace
