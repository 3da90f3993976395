#include "tools/tuner/ToolTuner.h"

#include "framework/ToolKind.h"

ToolTuner::ToolTuner(QWidget* parent) : StandInTool(ToolKindTuner, parent) {}

int ToolTuner::GetToolKind() const
{
    return ToolKindTuner;
}
