// The Terminal and Editor stand-ins.

#include "tools/program/ToolEditor.h"
#include "tools/program/ToolTerminal.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramStandInWidgetTest, TerminalKeepsItsHelperOptions)
{
    EnsureWidgetApplication();
    ToolTerminal terminal;
    CheckStandInTool(terminal, 0);
    terminal.ApplyHelperOptions(false, true);
    EXPECT_FALSE(terminal.AutoCompleteEnabled());
    EXPECT_TRUE(terminal.VxrHelperEnabled());
    terminal.ApplyHelperOptions(true, false);
    EXPECT_TRUE(terminal.AutoCompleteEnabled());
    EXPECT_FALSE(terminal.VxrHelperEnabled());
}

TEST(ProgramStandInWidgetTest, EditorListsThePathsItWasAskedToOpen)
{
    EnsureWidgetApplication();
    ToolEditor editor;
    CheckStandInTool(editor, 1);
    editor.OpenFilePath(QStringLiteral("/home/u/a.vxr"));
    editor.OpenFilePath(QStringLiteral("/home/u/B.VXR"));
    EXPECT_EQ(editor.OpenedPaths(),
              (QStringList{QStringLiteral("/home/u/a.vxr"), QStringLiteral("/home/u/B.VXR")}));
}

}  // namespace
