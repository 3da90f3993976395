// A picture of the Editor's Output page after its transfers against the simulator, under a
// virtual display: a refused line, a download that went well, and an upload.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DockInformation.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/ToolEditor.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/suite/endtoend/ToolFixture.h"

#include <QAction>
#include <QTextBrowser>

namespace {

// Takes one picture of the Output page after three jobs on a simulator that refuses BADCMD. The
// client's command-enable signal feeds m_enables, and RunJob uses that list to tell when a job has
// ended. The test downloads a program with the refused line, then a good one, then uploads, and
// checks the Output text before taking the picture.
QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

class EditorTransferNetnsScreenshotTest : public ToolScreenshotFixture
{
protected:
    // The count is taken before the trigger, so a job that ends inside trigger() is still noticed.
    // The window must be enabled as well, since the signal alone doesn't show that the editor has
    // handled it.
    bool RunJob(ToolEditor* editor, const char* action)
    {
        const int ends = m_enables.count(true);
        editor->Action(action)->trigger();
        return WaitUntil([&] { return m_enables.count(true) > ends && editor->isEnabled(); });
    }
    QList<bool> m_enables;
};

TEST_F(EditorTransferNetnsScreenshotTest, TheOutputPageAfterTransfers)
{
    ASSERT_TRUE(StartSimulator({L1("--refuse-line"), L1("BADCMD")}));
    auto* editor = StartTool<ToolEditor>(ToolKindEditor);
    ASSERT_NE(editor, nullptr);
    QObject::connect(Page()->GetClient(), &CTervoClient::FireRequestEnableCmd, editor,
                     [this](bool enable) { m_enables << enable; });
    FrameEditor* document = editor->Manager()->CurrentDocument();
    document->SetText(L1("#START\nMG \"READY\"\nBADCMD\nEN\n"));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    document->SetText(L1("#START\nMG \"READY\"\nEN\n"));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    ASSERT_TRUE(RunJob(editor, "actionUploadProgram"));
    // The uploaded document may open after the job's end is seen, so the second tab is awaited
    // separately.
    ASSERT_TRUE(WaitUntil([&] { return editor->Tabs()->count() == 2; }));
    const QString output = editor->Dock()->OutputBrowser()->toPlainText();
    EXPECT_TRUE(output.contains(L1("Line 2: "))) << output.toStdString();
    EXPECT_TRUE(output.endsWith(L1("Done"))) << output.toStdString();
    Screenshot(L1("editor-output-transfers"));
    editor->Manager()->CloseDocument(editor->Manager()->CurrentInfo(), true);
}

}  // namespace
