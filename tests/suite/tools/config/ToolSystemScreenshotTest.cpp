// The Configuration window as a user sees it: offline, filled from a controller, and with the
// output pane showing what went wrong.

#include "ToolSystemFixture.h"

#include "support/suite/framework/Screenshot.h"

#include "tools/config/backup/DlgBackupOption.h"

#include <QAction>

namespace {

// Puts the Configuration window, or the restore options dialog, into one known state per test and
// saves a picture of it, failing when IsFlatImage finds the picture flat. The connected tests
// script their replies first, since the reading job that Reload waits for draws on them. The
// offline test only chooses a model. Few values are asserted besides the picture.
class ToolSystemScreenshotTest : public ToolSystemFixture
{
protected:
    static void SetUpTestSuite()
    {
        UseXcbPlatform();
        EnsureWidgetApplication();
    }

    void Show()
    {
        m_tool.move(30, 30);
        m_tool.show();
        RunEventsFor(50);
    }

    // A general controller with some gains set and its identification.
    void AnswerAsAGeneralController()
    {
        Answer("\x12\x16\r", "VXR7040 Rev 1.0c\r\n:");
        Answer("MG_BN\r", " 4711\r\n:");
        Answer("ID\r", "Model VXR7040\r\nAxes A B C D\r\nInputs 16\r\nOutputs 16\r\n:");
        const char* const gains[][2] = {
            {"KPA=?\r", " 6.0000\r\n:"},         {"KPB=?\r", " 12.5000\r\n:"},
            {"KDA=?\r", " 64.0000\r\n:"},        {"KIB=?\r", " 0.5000\r\n:"},
            {"MG_VF\r", " 10.4000\r\n:"},        {"MG_PF\r", " 10.0000\r\n:"},
            {"MG_LZ\r", " 1.0000\r\n:"},         {"MG_TM\r", " 1000.0000\r\n:"},
            {"MG_IA\r", " 192, 168, 0, 10\r\n:"}};
        for (const auto& gain : gains)
            Answer(gain[0], gain[1]);
        // A general 0 for reads, so the list above need name only the values meant to stand out in
        // the picture.
        AnswerReadsWith(" 0\r\n:");
    }
};

TEST_F(ToolSystemScreenshotTest, Loaded)
{
    // Shown while the job reads: the table it leaves on the screen is the table read.
    Show();
    AnswerAsAGeneralController();
    Connect("VXR7040");
    Reload();
    RunEventsFor(50);
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&m_tool, QStringLiteral("config-loaded"))));
}

TEST_F(ToolSystemScreenshotTest, Offline)
{
    ShowModel("VXR7040");
    Reload();
    Show();
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&m_tool, QStringLiteral("config-offline"))));
}

TEST_F(ToolSystemScreenshotTest, OutputWithFailures)
{
    AnswerAsAGeneralController();
    // This refused read is what opens the output pane: a '?' reply makes the window ask for the
    // error text with TC 1, and the failure line then checks actionOutput. Without it the
    // isChecked expectation below would fail.
    Answer("MG_SS\r", "?");
    Answer("TC 1\r", "1 Unrecognized command\r\n:");
    Connect("VXR7040");
    Reload();
    m_tool.AppendOutput(QStringLiteral("Restore completed"));
    Show();
    EXPECT_TRUE(m_tool.findChild<QAction*>(QStringLiteral("actionOutput"))->isChecked());
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&m_tool, QStringLiteral("config-output"))));
}

TEST_F(ToolSystemScreenshotTest, RemoteIoUnit)
{
    Answer("\x12\x16\r", "ZEB-Q400 Rev 1.0c\r\n:");
    Answer("MG_BN\r", " 815\r\n:");
    // The "12 bits" in the analog input line is what sets oddChannelLock, expected below.
    Answer("ID\r", "ZEB-Q400 remote I/O\r\nanalog inputs = 12 bits range 0 to 5\r\n"
                   "digital outputs = 24\r\n:");
    Answer("AFA=?\r", " -1\r\n:");
    Answer("MG_HN\r", " 1\r\n:");
    AnswerReadsWith(" 0\r\n:");
    Connect("ZEB-Q400");
    Reload();
    Show();
    EXPECT_TRUE(m_tool.ReadJob().oddChannelLock);
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&m_tool, QStringLiteral("config-model41"))));
}

TEST_F(ToolSystemScreenshotTest, RestoreOptions)
{
    DlgBackupOption options;
    options.SetConfiguration(true);
    options.SetVariable(true);
    options.SetProgram(false);
    options.move(30, 30);
    options.show();
    // Events have to run here so that the dialog is laid out and painted before its picture is
    // taken.
    RunEventsFor(50);
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&options, QStringLiteral("restore-options"))));
    EXPECT_FALSE(options.IsProgram());
}

}  // namespace
