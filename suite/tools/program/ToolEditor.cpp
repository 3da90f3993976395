/*
 * Keeps the paths it is asked to open, in call order and with repeats, without reading the files.
 */
#include "tools/program/ToolEditor.h"

#include "framework/ToolKind.h"

ToolEditor::ToolEditor(QWidget* parent) : StandInTool(ToolKindEditor, parent) {}

int ToolEditor::GetToolKind() const
{
    return ToolKindEditor;
}

void ToolEditor::OpenFilePath(const QString& path)
{
    m_openedPaths.append(path);
}
