// The Editor window as a user sees it under a virtual display: documents, projects and Output;
// the document-move menu; the project properties; the dock on the right side.

#include "suite/tools/program/editor/EditorWindowFixture.h"

#include "tools/program/editor/DialogProjectOption.h"

#include "support/suite/framework/Screenshot.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>

namespace {

// Takes pictures of a filled Editor window and fails when one comes out as a flat image. SetUp
// gives the window a controller, two projects, two open documents, a window list and a build
// result, then waits until the cursor label and the highlighter have caught up. Each test then
// adds its own part, such as a menu, a dialog or a moved dock, and saves the picture. The short
// fixed waits let painting settle before a picture is taken.
class EditorWindowScreenshotTest : public EditorWindowFixture
{
protected:
    // Runs before the first fixture object is built, and so before this suite's fixture asks for
    // the application; the platform can't be changed once the application exists.
    static void SetUpTestSuite() { UseXcbPlatform(); }

    void SetUp() override
    {
        ControllerInfo controller;
        controller.name = QStringLiteral("VXR4040");
        controller.codeSet = QStringLiteral("CS_MOTION");
        controller.maxAxis = 4;
        CommandNameSet names;
        // The names are loaded for the same code set as the controller's, before both are handed
        // to the editor.
        names.Reload(controller.codeSet);
        editor->SetDeviceInfo(controller, names);
        const QString motion = Write(QStringLiteral("cell/motion.vxr"),
                                     "' Square move\r\n#AUTO\r\n  SP 20000,20000\r\n"
                                     "  PR 5000,0;BGX;AMX\r\n  PR 0,5000;BGY;AMY\r\n"
                                     "  JS #HOME\r\n  EN\r\n");
        const QString home = Write(QStringLiteral("cell/home.vxr"),
                                   "#HOME\r\n  HM;BG;AM\r\n  MG \"Homed\"\r\n  EN\r\n");
        Write(QStringLiteral("cell/cell.mcp"),
              "[Build]\nTargetBinary=cell.vxo\n[Files]\n1\\File=motion.vxr\n2\\File=home.vxr\n"
              "size=2\n");
        // Only the project file is written here, so this project lists a program that isn't on
        // disk.
        Write(QStringLiteral("jig/jig.mcp"), "[Files]\n1\\File=probe.vxr\nsize=1\n");
        editor->Explorer()->OpenProjects(Path(QStringLiteral("cell/cell.mcp")));
        editor->Explorer()->OpenProjects(Path(QStringLiteral("jig/jig.mcp")));
        editor->SetViewState(CTervoTool::ViewShown);
        // Clears the documents the window starts with, so that home becomes document 0 and motion
        // document 1; the steps below rely on those indexes.
        editor->Manager()->OnCloseAllFilesDiscard();
        editor->Manager()->OpenDocument(CVxrInfo(home, QStringLiteral("cell")));
        editor->Manager()->OpenDocument(CVxrInfo(motion, QStringLiteral("cell")));
        ConnectionStatus own;
        // The same number the base fixture gave this window, which marks this entry as its own
        // among the two.
        own.window = 1;
        own.display = QStringLiteral("Bench axis");
        ConnectionStatus other;
        other.window = 2;
        other.display = QStringLiteral("Packaging line");
        editor->SetWindowOrder({own, other});
        editor->resize(900, 620);
        editor->move(30, 30);
        editor->show();
        Action("actionVXRHelpWindow")->setChecked(true);
        // Fills the Output page; the first test expects at least three lines there.
        editor->BuildProject();
        // Block 3 of the motion program is "  PR 5000,0;BGX;AMX", counting the comment line as 0.
        // The cursor goes to its end so that the label leaves 0:0.
        QTextCursor cursor(Document(1)->TextEdit()->document()->findBlockByNumber(3));
        cursor.movePosition(QTextCursor::EndOfBlock);
        Document(1)->TextEdit()->setTextCursor(cursor);
        ASSERT_TRUE(
            WaitWithEvents([&] { return editor->CursorLabel()->text() != QStringLiteral("0:0"); }));
        // The colours come from the highlighter thread.
        ASSERT_TRUE(WaitWithEvents([&] {
            // Block 6 is the EN line, the last one with text; once it has formats, the pass has
            // reached the end of the program.
            const QTextBlock block = Document(1)->TextEdit()->document()->findBlockByNumber(6);
            return !block.layout()->formats().isEmpty();
        }));
        RunEventsFor(300);
    }
};

TEST_F(EditorWindowScreenshotTest, DocumentsProjectsAndOutput)
{
    // The project opened first stays the active one, although another was opened after it.
    EXPECT_EQ(editor->Explorer()->ActiveProjectPath(), Path(QStringLiteral("cell/cell.mcp")));
    EXPECT_FALSE(editor->findChild<QToolBar*>(QStringLiteral("ToolBarCmdHelper"))->isHidden());
    EXPECT_GE(OutputLines().size(), 3);
    const QImage image = SaveScreenshot(editor.get(), QStringLiteral("editor-window"));
    EXPECT_FALSE(IsFlatImage(image));
}

TEST_F(EditorWindowScreenshotTest, TheDocumentMoveMenu)
{
    QMenu menu(editor.get());
    menu.addActions(editor->MoveMenuActions(&menu));
    const QRect tab = editor->Tabs()->tabBar()->tabRect(1);
    // popup returns at once, whereas exec would block the test until the menu was closed.
    menu.popup(editor->Tabs()->tabBar()->mapToGlobal(tab.center()));
    ASSERT_TRUE(WaitWithEvents([&] { return menu.isVisible(); }));
    RunEventsFor(200);
    // The menu is a top-level window of its own, so it is passed along to appear in the editor's
    // picture.
    const QImage image = SaveScreenshot(editor.get(), QStringLiteral("editor-move-menu"), {&menu});
    EXPECT_FALSE(IsFlatImage(image));
    menu.hide();
}

TEST_F(EditorWindowScreenshotTest, TheProjectProperties)
{
    DialogProjectOption dialog(editor.get());
    const CProjectInfo project = editor->Explorer()->ActiveProject();
    dialog.SetProject(project.target, project.files);
    // Selects the second entry of the file list, so the picture shows the dialog with a row
    // marked.
    dialog.findChild<QListWidget*>(QStringLiteral("ListFiles"))->setCurrentRow(1);
    // Shown without exec, so that the test goes on and can take the picture.
    dialog.show();
    dialog.move(120, 120);
    RunEventsFor(300);
    const QImage image = SaveScreenshot(&dialog, QStringLiteral("project-properties"));
    EXPECT_FALSE(IsFlatImage(image));
}

TEST_F(EditorWindowScreenshotTest, TheDockOnTheRightSide)
{
    // Adding a dock the window already holds moves it to the new area.
    editor->addDockWidget(Qt::RightDockWidgetArea, editor->Dock());
    RunEventsFor(300);
    // A dock at the side is tall and narrow, so its parts have to be stacked instead of standing
    // side by side.
    EXPECT_EQ(editor->Dock()->SplitterOrientation(), Qt::Vertical);
    const QImage image = SaveScreenshot(editor.get(), QStringLiteral("editor-dock-right"));
    EXPECT_FALSE(IsFlatImage(image));
}

}  // namespace
