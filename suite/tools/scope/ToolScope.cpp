#include "tools/scope/ToolScope.h"

#include "framework/ToolKind.h"

ToolScope::ToolScope(QWidget* parent) : StandInTool(ToolKindScope, parent) {}

int ToolScope::GetToolKind() const
{
    return ToolKindScope;
}
