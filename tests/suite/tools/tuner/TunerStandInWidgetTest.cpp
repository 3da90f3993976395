// The ToolTuner stand-in.

#include "tools/tuner/ToolTuner.h"

#include "StandInChecks.h"
#include "WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(TunerStandInWidgetTest, KindAndSharedActions)
{
    EnsureWidgetApplication();
    ToolTuner tool;
    CheckStandInTool(tool, 5);
}

}  // namespace
