#include "tools/monitor/ToolViewer.h"

#include "framework/ToolKind.h"

ToolViewer::ToolViewer(QWidget* parent) : StandInTool(ToolKindViewer, parent) {}

int ToolViewer::GetToolKind() const
{
    return ToolKindViewer;
}
