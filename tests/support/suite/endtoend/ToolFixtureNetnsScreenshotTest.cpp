// The tool fixture under a virtual display: a tool made by its container for the page
// connected to the simulator, as a user sees it.

#include "support/suite/endtoend/ToolFixture.h"

#include "shell/containers/DialogToolContainer.h"
#include "tools/program/editor/ToolEditor.h"

#include <QGuiApplication>

namespace {

using ToolFixtureScreenshotTest = ToolScreenshotFixture;

TEST_F(ToolFixtureScreenshotTest, ConnectedEditorInItsContainer)
{
    auto* editor = StartTool<ToolEditor>(ToolKindEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Container()->move(40, 40);
    const QImage image = Screenshot(QStringLiteral("endtoend-editor"));
    EXPECT_GE(image.width(), Container()->width());
    EXPECT_TRUE(Container()->windowTitle().startsWith(QStringLiteral("Editor")))
        << Container()->windowTitle().toStdString();
}

}  // namespace
