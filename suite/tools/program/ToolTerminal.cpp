/*
 * ApplyHelperOptions only stores the two flags, both true until its first call, for the getters to
 * return.
 */
#include "tools/program/ToolTerminal.h"

#include "framework/ToolKind.h"

ToolTerminal::ToolTerminal(QWidget* parent) : StandInTool(ToolKindTerminal, parent) {}

int ToolTerminal::GetToolKind() const
{
    return ToolKindTerminal;
}

void ToolTerminal::ApplyHelperOptions(bool autoComplete, bool vxrHelper)
{
    m_autoComplete = autoComplete;
    m_vxrHelper = vxrHelper;
}
