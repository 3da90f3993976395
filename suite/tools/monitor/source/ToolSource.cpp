#include "tools/monitor/ToolSource.h"

#include "framework/ToolKind.h"

ToolSource::ToolSource(QWidget* parent) : StandInTool(ToolKindSource, parent) {}

int ToolSource::GetToolKind() const
{
    return ToolKindSource;
}
