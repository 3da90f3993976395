#include "tools/config/ToolSystem.h"

#include "framework/ToolKind.h"

ToolSystem::ToolSystem(QWidget* parent) : StandInTool(ToolKindConfiguration, parent) {}

int ToolSystem::GetToolKind() const
{
    return ToolKindConfiguration;
}
