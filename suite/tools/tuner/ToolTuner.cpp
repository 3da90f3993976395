#include "tools/tuner/ToolTuner.h"

#include "shell/framework/ToolKind.h"

ToolTuner::ToolTuner(QWidget* parent) : StandInTool(ToolKindTuner, parent) {}

int ToolTuner::GetToolKind() const
{
    return ToolKindTuner;
}

