/*
 * Builds the tool window for a tool kind. A creator set through SetCreator takes over all the
 * kinds, the known ones too; without one, a switch picks the class. The creator is shared state of
 * the whole process, so changing it affects later CreateTool calls and leaves existing tools as
 * they are.
 */
#include "shell/containers/ToolFactory.h"

#include "framework/ToolBlank.h"
#include "framework/ToolKind.h"
#include "tools/config/ToolSystem.h"
#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/viewer/ToolViewer.h"
#include "tools/monitor/watch/ToolWatch.h"
#include "tools/program/editor/ToolEditor.h"
#include "tools/program/terminal/ToolTerminal.h"
#include "tools/scope/ToolScope.h"
#include "tools/tuner/ToolTuner.h"

namespace {

// Returned by reference so that SetCreator assigns the very object CreateTool reads; it starts
// empty, which selects the built-in switch.
ToolFactory::Creator& ReplacedCreator()
{
    static ToolFactory::Creator creator;
    return creator;
}

CTervoTool* CreateBuiltInTool(int kind, QWidget* parent)
{
    switch (kind) {
    case ToolKindTerminal:
        return new ToolTerminal(parent);
    case ToolKindEditor:
        return new ToolEditor(parent);
    case ToolKindViewer:
        return new ToolViewer(parent);
    case ToolKindScope:
        return new ToolScope(parent);
    case ToolKindWatch:
        return new ToolWatch(parent);
    case ToolKindTuner:
        return new ToolTuner(parent);
    case ToolKindConfiguration:
        return new ToolSystem(parent);
    case ToolKindSource:
        return new ToolSource(parent);
    default:
        return new ToolBlank(kind, parent);
    }
}

}  // namespace

namespace ToolFactory {

CTervoTool* CreateTool(int kind, QWidget* parent)
{
    if (ReplacedCreator()) return ReplacedCreator()(kind, parent);
    return CreateBuiltInTool(kind, parent);
}

void SetCreator(Creator creator)
{
    ReplacedCreator() = std::move(creator);
}

}  // namespace ToolFactory
