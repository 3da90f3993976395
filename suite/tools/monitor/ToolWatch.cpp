#include "tools/monitor/ToolWatch.h"

#include "framework/ToolKind.h"

ToolWatch::ToolWatch(QWidget* parent) : StandInTool(ToolKindWatch, parent) {}

int ToolWatch::GetToolKind() const
{
    return ToolKindWatch;
}

void ToolWatch::on_actionRedock_triggered()
{
    OnRedockTool();
}
