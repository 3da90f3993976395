// The Configuration window against the scripted fake service: the table's layout, the reading
// job's exchanges, edits, failure lines, burning and the enable rule.

#include "ToolSystemFixture.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>

#include "settings/ProfileFolders.h"
#include "tools/config/table/HeldTableRepaints.h"

namespace {

// Drives the Configuration window against a fake controller service and checks both sides: what
// the table, labels and output pane show, and which commands were sent in which order. A typical
// test scripts replies, calls Connect and Reload to let the reading job finish, clears the command
// log, makes one edit or triggers one action, then compares the log and the cells. Replies can be
// scripted again between steps, which is how a later read gives a new value. The window, service,
// client and recorded message boxes come from the fixture, so a script must be in place before the
// step that reads it.
class ToolSystemWidgetTest : public ToolSystemFixture
{
protected:
    QAction* Action(const char* name) { return m_tool.findChild<QAction*>(QLatin1String(name)); }
    QString Text(int row, int column)
    {
        const QTableWidgetItem* cell = Table()->item(row, column);
        return cell ? cell->text() : QStringLiteral("<none>");
    }
    Qt::ItemFlags Flags(int row, int column)
    {
        // A missing cell gives NoItemFlags, the same as an item with all its flags cleared, so a
        // comparison with that value accepts both.
        const QTableWidgetItem* cell = Table()->item(row, column);
        return cell ? cell->flags() : Qt::NoItemFlags;
    }
    // The table as the window shows it (its backing store, as the screen gets it) is the table
    // as it would paint itself now.
    bool TableShownAsItStands()
    {
        // The viewport's corner is mapped into the window because grabWindow takes its area
        // relative to the window it is given.
        QWidget* viewport = Table()->viewport();
        const QRect area(viewport->mapTo(&m_tool, QPoint(0, 0)), viewport->size());
        const QImage shown =
            QGuiApplication::primaryScreen()
                ->grabWindow(m_tool.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        // grab() paints the table afresh, while the other image holds the pixels already in the
        // window, so a repaint still held back shows up as a difference. Both are brought to one
        // format because images of different formats don't compare equal.
        return shown == viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QList<QByteArray> CommandsStartingWith(const char* prefix)
    {
        QList<QByteArray> found;
        for (const QByteArray& command : Commands())
            if (command.startsWith(prefix)) found << command;
        return found;
    }
};

TEST_F(ToolSystemWidgetTest, OfflineTableHasEightReadOnlyColumnsAndSendsNothing)
{
    ShowModel("VXR7040");
    Reload();
    EXPECT_EQ(Table()->columnCount(), 8);
    const int kp = RowOf("KP");
    ASSERT_GE(kp, 0);
    // The comparison is exact, so a flag such as ItemIsEditable appearing on an offline cell fails
    // the test.
    EXPECT_EQ(Flags(kp, 0), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(Table()->item(kp, 0)->background().color(), QColor(Qt::lightGray));
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_TRUE(Output().isEmpty());
    for (const char* name : {"actionBackupFile", "actionRefresh", "actionLoadFirmware"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
}

TEST_F(ToolSystemWidgetTest, ConnectedTableFollowsTheModelAndFillsFromTheController)
{
    // Only the first and last axis get a gain of their own, so the checks on columns 0 and 3 also
    // prove that each reply lands in its own column.
    Answer("KPA=?\r", " 12.5000\r\n:");
    Answer("KPD=?\r", " 4.0000\r\n:");
    Answer("MG_VF\r", " 12.2000\r\n:");
    Answer("MG_PF\r", " 10.0000\r\n:");
    Answer("MG_LZ\r", " 1.0000\r\n:");
    Answer("\x12\x16\r", "VXR7040 Rev 1.0c\r\n:");
    Answer("MG_BN\r", " 4711\r\n:");
    Answer("ID\r", "FW VXR70\r\nAXES A-D\r\nIO 16\r\n:");
    Answer("MG_AQ0\r", " 2\r\n:");
    Connect("VXR7040");
    for (const char* name : {"actionBackupFile", "actionRefresh", "actionLoadFirmware"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    Reload();

    ASSERT_EQ(Table()->columnCount(), 4);
    EXPECT_EQ(Text(0, 0), QStringLiteral("Axis A"));
    EXPECT_EQ(Text(0, 3), QStringLiteral("Axis D"));
    const int kp = RowOf("KP");
    EXPECT_EQ(Text(kp, 0), QStringLiteral("12.5000"));
    EXPECT_EQ(Text(kp, 3), QStringLiteral("4.0000"));
    EXPECT_TRUE(Flags(kp, 1) & Qt::ItemIsEditable);
    // The row above VS is a heading of its own: the S and T planes use columns 0 and 1 there, and
    // the columns beyond them are dead cells.
    const int vs = RowOf("VS");
    EXPECT_EQ(Text(vs - 1, 0), QStringLiteral("Axis S"));
    EXPECT_EQ(Text(vs - 1, 1), QStringLiteral("Axis T"));
    EXPECT_TRUE(Flags(vs, 1) & Qt::ItemIsEditable);
    EXPECT_EQ(Flags(vs, 2), Qt::NoItemFlags);
    // Outputs 1..16 make one bank of two bytes.
    EXPECT_TRUE(m_tool.RowItems().at(RowOf("OP0")).text.endsWith(QStringLiteral("Bank 1,0")));
    EXPECT_EQ(RowOf("OP1"), -1);
    // "VXR70" in the revision: even analog channels follow their odd partner.
    EXPECT_TRUE(m_tool.ReadJob().evenChannelLock);
    EXPECT_FALSE(Flags(RowOf("AQ0"), 0) & Qt::ItemIsEditable);
    EXPECT_TRUE(Flags(RowOf("AQ1"), 0) & Qt::ItemIsEditable);

    EXPECT_EQ(m_tool.findChild<QLabel*>(QStringLiteral("LabelSerial"))->text(),
              QStringLiteral("4711"));
    // The AXES line of the reply is left out of the label, and the lines that remain are joined by
    // a line feed.
    EXPECT_EQ(m_tool.findChild<QLabel*>(QStringLiteral("LabelID"))->text(),
              QStringLiteral("FW VXR70\nIO 16"));
    // The reply 12.2000 is shown as 12.2, the same form in which the job writes it back.
    EXPECT_EQ(m_tool.findChild<QLineEdit*>(QStringLiteral("EditVF"))->text(),
              QStringLiteral("12.2"));
    // The bracket: defaults while reading, the user's format back where it differs.
    const QList<QByteArray> formats = CommandsStartingWith("VF ") + CommandsStartingWith("PF ");
    // VF was 12.2, so it is set to 10.4 for the reading and then restored. PF was already 10.0, so
    // its default is sent and no second command follows. The two lists are joined after filtering,
    // so the order between VF and PF commands is not checked.
    EXPECT_EQ(formats, (QList<QByteArray>{"VF 10.4\r", "VF 12.2\r", "PF 10.0\r"}));
    EXPECT_TRUE(Output().startsWith(QStringLiteral("Loading configuration data for VXR7040...")));
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Configuration data for VXR7040 loaded")));
}

TEST_F(ToolSystemWidgetTest, ColumnsKeepTheirWidthWhileReadingAndFitOnceAtTheEnd)
{
    Answer("KPA=?\r", " 123456789012.5000\r\n:");
    Connect("VXR7040");
    QHeaderView* columns = Table()->horizontalHeader();
    QList<int> widths;
    bool fittedWhileReading = false;
    // Reload is not called here: Connect alone has to start the job, and this condition samples
    // the header each time it is polled while events run.
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            const int step = m_tool.ReadJob().step;
            // Sampling stops before StepFinish because the columns are meant to change width at
            // the end.
            if (step >= ConfigReadJob::StepFormats && step < ConfigReadJob::StepFinish) {
                widths << columns->sectionSize(0);
                fittedWhileReading = fittedWhileReading ||
                                     columns->sectionResizeMode(0) == QHeaderView::ResizeToContents;
            }
            return m_tool.ReadJob().completedJobs > 0;
        },
        kJobWaitMs));
    // Without a sample the checks below would prove nothing, and widths.first() needs a list that
    // isn't empty.
    ASSERT_FALSE(widths.isEmpty());
    EXPECT_FALSE(fittedWhileReading);
    // When as many entries equal the first width as there are entries, the width never changed
    // between samples.
    EXPECT_EQ(widths.count(widths.first()), widths.size()) << "the column jumped while reading";

    // At the end the columns fit what was read, the long value included.
    EXPECT_EQ(columns->sectionResizeMode(0), QHeaderView::ResizeToContents);
    // The new width may arrive only with later events, so it is waited for. The cast is needed
    // because QTableView makes sizeHintForColumn protected while QAbstractItemView has it public.
    EXPECT_TRUE(WaitWithEvents(
        [&] {
            return columns->sectionSize(0) >=
                   static_cast<QAbstractItemView*>(Table())->sizeHintForColumn(0);
        },
        1000));
    EXPECT_GT(columns->sectionSize(0), widths.first());
}

TEST_F(ToolSystemWidgetTest, RefCheckRowsTheControllerRefusesGoWithoutALine)
{
    // With this revision text a '?' to the first read of KS removes the whole row instead of
    // writing a failure line, which the check for "Stepper" in the output confirms.
    Answer("KSA=?\r", "?");
    for (const char* command : {"SIA=?\r", "SIB=?\r", "SIC=?\r", "SID=?\r"})
        Answer(command, "1,2,3,4,5,6\r\n:");
    Connect("VXR7040", "Rev 1.0c cer");
    Reload();
    EXPECT_EQ(RowOf("KS"), -1);
    ASSERT_GE(RowOf("SI"), 0);
    // The reply 1,2,3,4,5,6 is shown with its fifth number in angle brackets, 4<5>6, in place of
    // the commas around it.
    EXPECT_EQ(Text(RowOf("SI"), 2), QStringLiteral("1,2,3,4<5>6"));
    EXPECT_FALSE(Output().contains(QStringLiteral("Stepper")));
    EXPECT_TRUE(Output().contains(QStringLiteral("loaded")));
}

TEST_F(ToolSystemWidgetTest, ModelsWithoutConfigurationReadOnlyTheirRevision)
{
    Answer("\x12\x16\r", "OS0000 Rev 2.0\r\n:");
    Connect("");  // model id 0
    Reload();
    EXPECT_TRUE(Output().startsWith(QStringLiteral("No configuration data for ...")));
    // The whole log is compared, so one extra read, such as the serial number, would fail here.
    EXPECT_EQ(Commands(), (QList<QByteArray>{"\x12\x16\r"}));
    EXPECT_EQ(m_tool.findChild<QLabel*>(QStringLiteral("LabelVersion"))->text(),
              QStringLiteral("OS0000 Rev 2.0"));
}

TEST_F(ToolSystemWidgetTest, WholeRowEditsSendTheRowCommandsAndReadTheRowBack)
{
    Connect("VXR7040");
    Reload();
    const int ba = RowOf("BA");
    struct Case {
        const char* values[4];
        QList<QByteArray> expected;
    };
    // With A and C at 1 the row is cleared by a bare BA and then set by BA AC. With no axis at 1 a
    // single BA N is enough.
    const Case cases[] = {
        {{"1", "0", "1", "0"}, {"BA \r", "BA AC\r"}},
        {{"0", "0", "0", "0"}, {"BA N\r"}},
    };
    for (const Case& test : cases) {
        for (int column = 1; column < 4; ++column) {
            // Blocking the table's signals lets columns 1 to 3 change without being taken as
            // edits. Only the later change to column 0 is seen, and it sends the commands for all
            // four cells at once.
            QSignalBlocker quiet(Table());
            Table()->item(ba, column)->setText(QLatin1String(test.values[column]));
        }
        ClearCommands();
        Table()->item(ba, 0)->setText(QLatin1String(test.values[0]));
        EXPECT_EQ(CommandsStartingWith("BA"), test.expected);
        EXPECT_EQ(CommandsStartingWith("MG_BA").size(), 4) << "the whole row is read back";
    }

    const int mo = RowOf("MO");
    // The read-back after the edit has to agree with the 1 typed for axis A.
    Answer("MG_MOA\r", " 1\r\n:");
    for (int column = 1; column < 4; ++column) {
        QSignalBlocker quiet(Table());
        Table()->item(mo, column)->setText(QStringLiteral("0"));
    }
    ClearCommands();
    Table()->item(mo, 0)->setText(QStringLiteral("1"));
    // MO goes out once for the whole row, then SH for each axis whose cell is 0. With 1,0,0,0 that
    // leaves A out and gives SHB, SHC and SHD.
    EXPECT_EQ(CommandsStartingWith("MO") + CommandsStartingWith("SH"),
              (QList<QByteArray>{"MO\r", "SHB\r", "SHC\r", "SHD\r"}));
}

TEST_F(ToolSystemWidgetTest, CellEditsWriteAndShowWhatTheControllerHolds)
{
    Connect("VXR7040");
    Reload();
    const int kp = RowOf("KP");
    // The reply is written differently from the typed text on purpose of the check: the cell must
    // end as 7.0000, which shows it holds the read-back and not the 7 that was typed.
    Answer("KPB=?\r", " 7.0000\r\n:");
    ClearCommands();
    Table()->item(kp, 1)->setText(QStringLiteral("7"));
    EXPECT_TRUE(Commands().contains("KPB=7\r"));
    EXPECT_EQ(Text(kp, 1), QStringLiteral("7.0000"));

    // '?' writes nothing useful: the client gets an empty command and the reply is reported.
    Answer("", "?");
    Answer("TC 1\r", "1 Unrecognized command\r\n:");
    ClearCommands();
    Table()->item(kp, 1)->setText(QStringLiteral("?"));
    EXPECT_TRUE(Commands().contains(QByteArray()));
    // The refused write is still followed by a read-back, so the typed '?' gives way to the value
    // the controller holds.
    EXPECT_EQ(Text(kp, 1), QStringLiteral("7.0000"));
    EXPECT_TRUE(Output().contains(QStringLiteral("Proportional Gain failed: CMD[] Reply[?]")));

    // A read-back the controller refuses shows the "Get Data" box and '?'.
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Answer("KPB=?\r", "?");
    Table()->item(kp, 1)->setText(QStringLiteral("8"));
    EXPECT_EQ(Text(kp, 1), QStringLiteral("?"));
    ASSERT_FALSE(m_modals.Records().isEmpty());
    EXPECT_EQ(m_modals.Records().last().title, QStringLiteral("Get Data"));
}

TEST_F(ToolSystemWidgetTest, FailureLinesAndTheOutputDock)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    m_tool.findChild<QPlainTextEdit*>(QStringLiteral("TextOutput"))->clear();
    QAction* output = Action("actionOutput");
    // The reply "5" is no refusal, so neither a line nor a TC 1 query may come of it.
    m_tool.ReportCommandFailure(QStringLiteral("Get X"), 0, QStringLiteral("MG_X\r"),
                                QStringLiteral("5"));
    EXPECT_TRUE(Output().isEmpty());
    EXPECT_TRUE(Commands().isEmpty()) << "a good reply asks for no error text";

    // A reply other than '?' gets its line but leaves the pane closed; the '?' in the next call is
    // what opens it.
    m_tool.WriteFailureLine(QStringLiteral("Plain"), QStringLiteral("A\r"), QStringLiteral("x"),
                            QString());
    EXPECT_FALSE(output->isChecked());
    m_tool.WriteFailureLine(QStringLiteral("Refused"), QStringLiteral("B\r"), QStringLiteral("?"),
                            QString());
    EXPECT_TRUE(output->isChecked());
    // The command's carriage return is not shown, and an empty reason leaves the line ending at
    // "due to".
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Refused failed: CMD[B] Reply[?] due to")));

    // Closing the dock by its own button must clear the action too, or the next click on it would
    // do nothing visible.
    m_tool.findChild<QDockWidget*>(QStringLiteral("DockOutput"))->close();
    EXPECT_FALSE(output->isChecked());
}

TEST_F(ToolSystemWidgetTest, BurnAllGoesOnAfterAFailureAndNeedsCommands)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    Answer("BN\r", "?");
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Action("actionBurnAll")->trigger();
    // BP and BV follow although BN was refused. The list is exact, so the refusal brings a message
    // box but no TC 1 query.
    EXPECT_EQ(Commands(), (QList<QByteArray>{"BN\r", "BP\r", "BV\r"}));
    ASSERT_EQ(m_modals.Records().size(), 1);
    EXPECT_EQ(m_modals.Records().at(0).title, QStringLiteral("Burn Parameters"));
    EXPECT_EQ(m_modals.Records().at(0).text, QStringLiteral("Burn command returned ?"));
    // The controller's wait travels with the request.
    const std::vector<testsupport::FakeRequest> requests = m_service.Requests();
    // The last request is the one for BV, so the wait is checked on that command alone.
    EXPECT_EQ(requests.back().Header.Wait, 10000);

    ClearCommands();
    emit m_client.FireRequestEnableCmd(false);
    Action("actionBurnParam")->trigger();
    EXPECT_TRUE(Commands().isEmpty());
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    // The action is enabled by hand because Qt ignores trigger() on a disabled one. This way the
    // handler's own check is reached, and it answers with the message box.
    m_tool.findChild<QAction*>(QStringLiteral("actionLoadFirmware"))->setEnabled(true);
    Action("actionLoadFirmware")->trigger();
    EXPECT_EQ(m_modals.Records().last().text,
              QStringLiteral("Communication to device is disabled"));
}

TEST_F(ToolSystemWidgetTest, RemoteIoUnitBanksLocksAndFeedbackRules)
{
    Answer("ID\r", "ZEB-Q400\r\nanalog inputs = 12 bits range 0 to 5\r\n:");
    Answer("AFA=?\r", " -1\r\n:");
    // The count bounds the handle rows: with 3 there is a row HT3 and no HT4.
    Answer("MG_HN\r", " 3\r\n:");
    Connect("ZEB-Q400");
    Reload();
    QStringList banks;
    for (const ConfigItem& item : m_tool.RowItems())
        if (item.key.startsWith(QStringLiteral("OP"))) banks << item.text;
    EXPECT_EQ(banks, (QStringList{QStringLiteral("Output Port Bank 0"),
                                  QStringLiteral("Output Port Bank 1"),
                                  QStringLiteral("Output Port Bank 2")}));
    EXPECT_GE(RowOf("HT3"), 0) << "the handle count the controller gave";
    EXPECT_EQ(RowOf("HT4"), -1);
    // 12-bit inputs pair odd channels with the even one before them.
    EXPECT_TRUE(m_tool.ReadJob().oddChannelLock);
    EXPECT_FALSE(Flags(RowOf("AQ1"), 0) & Qt::ItemIsEditable);
    EXPECT_TRUE(Flags(RowOf("AQ2"), 0) & Qt::ItemIsEditable);
    // No analog feedback: the dead band is neither read nor editable.
    const int deadband = RowOf("DB");
    EXPECT_TRUE(Text(deadband, 0).isEmpty());
    EXPECT_FALSE(Flags(deadband, 0) & Qt::ItemIsEditable);
    EXPECT_FALSE(Commands().contains("DBA=?\r"));

    // Both replies must be in place before the edit of AF. Its read-back of 2 in place of -1 turns
    // analog feedback on, which makes the window read DBA at once, fill the cell with 5 and unlock
    // it.
    Answer("AFA=?\r", " 2\r\n:");
    Answer("DBA=?\r", " 5\r\n:");
    Table()->item(RowOf("AF"), 0)->setText(QStringLiteral("2"));
    EXPECT_EQ(Text(deadband, 0), QStringLiteral("5"));
    EXPECT_TRUE(Flags(deadband, 0) & Qt::ItemIsEditable);
}

TEST_F(ToolSystemWidgetTest, ALostExchangeCancelsTheLoading)
{
    // The line is lost at the serial number read, so the loading ends early; the table must still
    // be enabled afterwards.
    CloseOn("MG_BN\r");
    Connect("VXR7040");
    Reload();
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Data loading cancelled")));
    EXPECT_TRUE(Table()->isEnabled());
}

TEST_F(ToolSystemWidgetTest, AJobLostAmongTheRowsLeavesTheTableAsReadOnTheScreen)
{
    m_tool.show();
    Answer("KPA=?\r", " 12.5000\r\n:");
    // The connection closes at the third axis of KP, so the job stops in the middle of a row,
    // after the value for axis A has been stored.
    CloseOn("KPC=?\r");
    Connect("VXR7040");
    Reload();
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Data loading cancelled")));
    EXPECT_TRUE(Table()->isEnabled());
    // The rows read before stay, and the window shows them: nothing is held back any more.
    EXPECT_EQ(Text(RowOf("KP"), 0), QStringLiteral("12.5000"));
    EXPECT_TRUE(Table()->updatesEnabled());
    EXPECT_TRUE(WaitWithEvents([this] { return TableShownAsItStands(); }, 2000));
}

TEST_F(ToolSystemWidgetTest, WhileReadingTheWindowStandsStillAndEndsShowingEveryValue)
{
    Answer("KPA=?\r", " 12.5000\r\n:");
    Answer("ID\r", "FW VXR70\r\nAXES A-D\r\nIO 16\r\n:");
    m_tool.show();
    Connect("VXR7040");
    Reload();
    // The first loading has to be fully on the screen before the refresh starts, or leftovers from
    // it could be mistaken for changes made by the refresh.
    ASSERT_TRUE(WaitWithEvents([this] { return TableShownAsItStands(); }, 2000));

    // A refresh over a slow line: the job lasts several of the table's repaint intervals
    // (and the bar's, which moves at most once per interval).
    DelayReplies(HeldTableRepaints::kIntervalMs / 15);
    Answer("KPA=?\r", " 7.2500\r\n:");
    auto* progress = m_tool.findChild<QProgressBar*>();
    auto* identification = m_tool.findChild<QGroupBox*>(QStringLiteral("GroupID"));
    // The count is taken before the trigger, since the wait ends when it has grown.
    const int jobs = m_tool.ReadJob().completedJobs;
    const int height = identification->height();
    QList<int> shownProgress;
    QList<int> heights;
    Action("actionRefresh")->trigger();
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            if (m_tool.ReadJob().step >= ConfigReadJob::StepFormats) {
                // Only values not seen before are added, so the size of the list is the number of
                // different positions the bar showed. More than three are required below.
                if (progress->isVisible() && !shownProgress.contains(progress->value()))
                    shownProgress << progress->value();
                heights << identification->height();
            }
            return m_tool.ReadJob().completedJobs > jobs;
        },
        kJobWaitMs));
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Configuration data for VXR7040 loaded")));
    // The bar moved along, not only at the start and the end, and ended full and hidden.
    EXPECT_GT(shownProgress.size(), 3) << "progress shown: " << shownProgress.size();
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_FALSE(progress->isVisible());
    // The identification was cleared and shown again without the table below moving.
    EXPECT_EQ(heights.count(height), heights.size()) << "the identification changed height";
    EXPECT_EQ(identification->height(), height);
    // Every value is on the screen once the job ends: the new gain included.
    EXPECT_EQ(Text(RowOf("KP"), 0), QStringLiteral("7.2500"));
    EXPECT_TRUE(Table()->updatesEnabled());
    EXPECT_TRUE(WaitWithEvents([this] { return TableShownAsItStands(); }, 2000));
}

TEST_F(ToolSystemWidgetTest, NumberFormatEditsWriteAndReadBack)
{
    Connect("VXR7040");
    Reload();
    Answer("MG_PF\r", " 8.0000\r\n:");
    auto* variable = m_tool.findChild<QLineEdit*>(QStringLiteral("EditVF"));
    auto* position = m_tool.findChild<QLineEdit*>(QStringLiteral("EditPF"));
    // setText doesn't emit editingFinished, so these two lines send nothing. The 12.2 placed here
    // is the format the window must put back after the edit of PF.
    variable->setText(QStringLiteral("12.2"));
    position->setText(QStringLiteral("8"));
    ClearCommands();
    emit position->editingFinished();
    // The position format is written and read back between VF 10.4 and VF 12.2, so the read-back
    // comes in the default format and the user's own is restored last.
    EXPECT_EQ(Commands(), (QList<QByteArray>{"VF 10.4\r", "PF 8\r", "MG_PF\r", "VF 12.2\r"}));
    EXPECT_EQ(position->text(), QStringLiteral("8.0"));
}

// A controller answering garbage never gets it written back: not the number formats the job
// puts back at its end, nor a whole row written after an edit of one of its cells.
TEST_F(ToolSystemWidgetTest, GarbageFromTheControllerIsNeverWrittenBack)
{
    Connect("VXR7040");
    Reload();
    const int mt = RowOf("MT");
    struct Case {
        const char* garbage;
        bool number;  // reads as a number, though not a finite one
    };
    // 1e999 is well formed but too large for a double, so it counts with the infinities. The word
    // abc fails to parse at all and skips the row edit below.
    const Case cases[] = {{"inf", true},   {"-INF", true},     {"nan", true},
                          {"1e999", true}, {"Infinity", true}, {"abc", false}};
    for (const Case& test : cases) {
        const char* garbage = test.garbage;
        SCOPED_TRACE(garbage);
        const QByteArray reply = QByteArray(" ") + garbage + "\r\n:";
        Answer("MG_VF\r", reply.constData());
        Answer("MTA=?\r", reply.constData());
        ClearCommands();
        const int jobs = m_tool.ReadJob().completedJobs;
        Action("actionRefresh")->trigger();
        ASSERT_TRUE(
            WaitWithEvents([&] { return m_tool.ReadJob().completedJobs > jobs; }, kJobWaitMs));
        // Only the default for the reading is sent. With no usable number from MG_VF there is
        // nothing to restore, so no second VF follows.
        EXPECT_EQ(CommandsStartingWith("VF"), (QList<QByteArray>{"VF 10.4\r"}));
        EXPECT_TRUE(Output().contains(
            QStringLiteral("Get Variable Format failed: CMD[MG_VF] Reply[") +
            QLatin1String(garbage) + QStringLiteral("] due to The reply is not a number")))
            << Output().toStdString();

        // A cell that is no number at all is the controller's to refuse, as any typed text.
        if (!test.number) continue;
        ClearCommands();
        // Axis B is edited while axis A's cell holds the garbage, so a write of the whole row
        // would carry it along. MTB=-1 must go out, and no command but an MG_ read may contain the
        // garbage text.
        Table()->item(mt, 1)->setText(QStringLiteral("-1"));
        EXPECT_TRUE(Commands().contains("MTB=-1\r"));
        for (const QByteArray& command : Commands())
            EXPECT_FALSE(command.contains(garbage) && !command.startsWith("MG_"))
                << command.constData();
    }
}

TEST_F(ToolSystemWidgetTest, PreferencesOutputSettingAndFirmwareChoice)
{
    QSignalSpy preferences(&m_tool, &CTervoTool::FireRequestPropertyWindow);
    m_tool.findChild<QAction*>(QStringLiteral("actionPreference"))->trigger();
    ASSERT_EQ(preferences.size(), 1);
    EXPECT_EQ(preferences.at(0).at(0).toInt(), 10);

    const QList<ConnectionEntry> entries{ConnectionEntry()};
    QAction* output = Action("actionOutput");
    output->setChecked(true);
    m_tool.SaveWindowSettings(QStringLiteral("Profile"), 0, entries, true);
    // The action is unchecked in between so that only the restored setting can check it again.
    output->setChecked(false);
    m_tool.RestoreWindowSettings(QStringLiteral("Profile"), 0, entries, true);
    EXPECT_TRUE(output->isChecked());

    Connect("VXR7040");
    Reload();
    SetLastFirmware(QStringLiteral("Profile"), QStringLiteral("/images/old.hex"));
    // Rejecting the dialog stands for a user who cancels the choice, which must leave the
    // remembered firmware path as it was.
    m_modals.AnswerWith([](QDialog* dialog) { dialog->reject(); });
    Action("actionLoadFirmware")->trigger();
    EXPECT_EQ(LastFirmware(QStringLiteral("Profile")), QStringLiteral("/images/old.hex"));
}

}  // namespace
