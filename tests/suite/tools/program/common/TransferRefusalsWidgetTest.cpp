// The transfer actions of both program tools without a connection: each says why it cannot
// start (the Terminal in a box titled by its operation, the Editor on its Output page) and
// starts nothing.

#include "tools/program/editor/DockInformation.h"
#include "tools/program/editor/ToolEditor.h"
#include "tools/program/terminal/ToolTerminal.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Triggers the transfer actions of both program tools while nothing is connected and checks the
// explanation each gives. The actions are kept in tables as member function pointers next to the
// expected text, so one loop runs them all. The shared fixture supplies a profile sandbox and an
// answerer that records message boxes and closes them. The Terminal must open one box for each
// action, the Editor none at all.
QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

class TransferRefusalsWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    ProfileSandbox m_sandbox;
    ModalAnswerer m_answerer;
};

TEST_F(TransferRefusalsWidgetTest, TheTerminalNamesTheOperationInItsBox)
{
    ToolTerminal terminal;
    struct Case {
        // A pointer to a member function, called on the terminal the test created, so every case
        // runs on the same window.
        void (ToolTerminal::*action)();
        const char* title;
    };
    const std::vector<Case> cases{
        {&ToolTerminal::on_actionProgramDownload_triggered, "Download Program"},
        {&ToolTerminal::on_actionProgramUpload_triggered, "Upload Program"},
        {&ToolTerminal::on_actionArrayUpload_triggered, "Upload Array"},
        {&ToolTerminal::on_actionArrayDownload_triggered, "Download Array"},
    };
    for (const Case& test : cases) {
        // Prepared before the action runs, because a modal box holds up the call until it is
        // answered.
        m_answerer.AnswerWithButton(L1("OK"));
        (terminal.*test.action)();
        // Guards the last() calls below, which must not be used on an empty list.
        ASSERT_FALSE(m_answerer.Records().isEmpty()) << test.title;
        EXPECT_EQ(m_answerer.Records().last().title, L1(test.title));
        EXPECT_EQ(m_answerer.Records().last().text, L1("Communication to device is disabled"));
    }
    // Records add up over the loop, so four in total means exactly one box for each action.
    EXPECT_EQ(m_answerer.Records().size(), 4);
}

TEST_F(TransferRefusalsWidgetTest, TheEditorSaysWhyOnItsOutputPage)
{
    ToolEditor editor;
    struct Case {
        void (ToolEditor::*action)();
        const char* line;
    };
    // Running and stopping a program put the operation's name before the message; program
    // transfers give the message alone, and array transfers use the Terminal's wording.
    const std::vector<Case> cases{
        {&ToolEditor::on_actionDownloadProgram_triggered,
         "Please connect to a controller and try again."},
        {&ToolEditor::on_actionUploadProgram_triggered,
         "Please connect to a controller and try again."},
        {&ToolEditor::on_actionExecuteProgram_triggered,
         "Execute Program: Please connect to a controller and try again."},
        {&ToolEditor::on_actionStopProgram_triggered,
         "Stop Execution: Please connect to a controller and try again."},
        {&ToolEditor::on_actionUploadArray_triggered, "Communication to device is disabled"},
        {&ToolEditor::on_actionDownloadArray_triggered, "Communication to device is disabled"},
    };
    for (const Case& test : cases) {
        // Each action starts with an empty page, so the comparison covers its whole output and a
        // second line would fail it.
        editor.Dock()->OutputBrowser()->clear();
        (editor.*test.action)();
        EXPECT_EQ(editor.Dock()->OutputBrowser()->toPlainText(), L1(test.line)) << test.line;
    }
    // The Editor reports on its page alone, without opening a box.
    EXPECT_TRUE(m_answerer.Records().isEmpty());
}

}  // namespace
