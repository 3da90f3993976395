// The Editor stand-in.

#include "tools/program/ToolEditor.h"

#include "support/suite/framework/StandInChecks.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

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
