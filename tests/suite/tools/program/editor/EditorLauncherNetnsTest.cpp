// Documents moved between the Editor windows of two connection pages, through the launcher and
// the Editor container, as a user moves them; the pages stay disconnected (the Editor works
// without a connection).

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/ToolEditor.h"

#include "support/suite/endtoend/LauncherFixture.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTextEdit>

namespace {

// Starts an Editor on each of two launcher pages and moves documents from the first window to the
// second. SetUp creates the pages and both Editors, MoveToSecond makes the move and lets events
// run, and the tests then compare tab names, document texts and the file on disk. The modal
// answerer has to outlive the launcher's shutdown, which fixes the order in SetUp and TearDown.
class EditorLauncherNetnsTest : public LauncherFixture
{
protected:
    void SetUp() override
    {
        LauncherFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it must be
        // checked here before the launcher is used.
        if (IsSkipped() || HasFatalFailure()) return;
        answerer = std::make_unique<ModalAnswerer>();
        ToolFactory::SetCreator({});  // the real tools
        while (launcher->PageCount() < 2)
            AddPage();
        first = StartEditor(0);
        second = StartEditor(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }

    // Both pointers are still null when SetUp stopped early. The edits are discarded before the
    // base class closes the launcher, and the answerer goes last so that it can still catch a
    // question raised during the closing.
    void TearDown() override
    {
        // The pages close with the launcher: nothing left to ask about.
        for (ToolEditor* editor : {first, second})
            if (editor) editor->Manager()->OnCloseAllFilesDiscard();
        LauncherFixture::TearDown();
        answerer.reset();
    }

    // OnStartTool takes no page, so the page is made current first. The result is null when the
    // docked tool is not a ToolEditor, which SetUp turns into a failure.
    ToolEditor* StartEditor(int page)
    {
        launcher->TabBar()->setCurrentIndex(page);
        launcher->OnStartTool(ToolKindEditor);
        return qobject_cast<ToolEditor*>(
            launcher->Container(ToolKindEditor)->DockedTool(Window(page)));
    }
    // Moves a document of the first window to the second as the tab's menu does.
    bool MoveToSecond(int index)
    {
        const bool moved = first->MoveDocument(first->Tabs()->MoveText(index), Window(1));
        // The condition never holds, so this simply runs the event loop for the full timeout and
        // lets the move settle in both windows.
        WaitWithEvents([] { return false; }, 300);
        return moved;
    }
    static QStringList Names(const ToolEditor* editor)
    {
        QStringList names;
        for (int i = 0; i < editor->Tabs()->count(); ++i)
            names << editor->Tabs()->tabText(i);
        return names;
    }

    // An unexpected question fails the test instead of blocking it.
    std::unique_ptr<ModalAnswerer> answerer;
    ToolEditor* first = nullptr;
    ToolEditor* second = nullptr;
};

TEST_F(EditorLauncherNetnsTest, AnEditedSavedFileArrivesWithItsEditsAndTheDiskKeepsItsText)
{
    const QString path = sandbox->Root() + QStringLiteral("/a.vxr");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("EN\r\n");
    }
    first->OpenFilePath(path);
    const int index = first->Tabs()->currentIndex();
    // The cursor is at the start, so the line lands before EN. The characters <&> would show any
    // markup escaping on the way.
    first->Manager()->Document(index)->TextEdit()->insertPlainText(QStringLiteral("' <&>\n"));
    ASSERT_TRUE(MoveToSecond(index));
    EXPECT_FALSE(Names(first).contains(QStringLiteral("a.vxr*")));
    EXPECT_TRUE(Names(second).contains(QStringLiteral("a.vxr*")))
        << Names(second).join(QLatin1Char(' ')).toStdString();
    // The moved document keeps its identity as a file: it is found in the second window by its
    // full path.
    const int arrived = second->Manager()->IndexOf(CVxrInfo(path, QString()));
    ASSERT_GE(arrived, 0);
    EXPECT_EQ(second->Manager()->Document(arrived)->GetText(), QStringLiteral("' <&>\nEN\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The move carries the edit along without saving it, so the disk still has the original bytes.
    EXPECT_EQ(file.readAll(), QByteArray("EN\r\n"));
}

// Edit0 is taken in the second window by its own empty document, so the arriving Edit0 becomes
// Edit1, still marked as modified.
TEST_F(EditorLauncherNetnsTest, ANewDocumentArrivesUnderTheNextFreeName)
{
    ASSERT_EQ(Names(second), QStringList{QStringLiteral("Edit0")});
    const int index = first->Tabs()->currentIndex();
    ASSERT_EQ(first->Tabs()->tabText(index), QStringLiteral("Edit0"));
    first->Manager()->Document(index)->TextEdit()->insertPlainText(QStringLiteral("MG 1"));
    ASSERT_TRUE(MoveToSecond(index));
    EXPECT_EQ(Names(second), (QStringList{QStringLiteral("Edit0"), QStringLiteral("Edit1*")}));
    EXPECT_EQ(second->Manager()->Document(1)->GetText(), QStringLiteral("MG 1"));
}

TEST_F(EditorLauncherNetnsTest, TheMoveMenuListsTheOtherPageOnly)
{
    QObject owner;
    const QList<QAction*> actions = first->MoveMenuActions(&owner);
    ASSERT_EQ(launcher->PageCount(), 2);
    // With two pages, one entry remains once the window's own page is left out, and its data is
    // the number of the target window.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->data().toInt(), Window(1));
}

}  // namespace
