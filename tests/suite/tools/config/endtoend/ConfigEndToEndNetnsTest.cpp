// The Configuration tool end to end: the real service and the simulator in a private network
// namespace, a page connected to the simulator and the tool made by its container. The table
// fills from the controller, edits reach it, a backup of one controller restores into a fresh
// one of the same model, a crafted backup sends none of what it smuggles, and a firmware image
// downloads and the page comes back.

#include "support/suite/endtoend/ToolFixture.h"

#include "tools/config/ToolSystem.h"

#include "common/FirmwareImage.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "sim/Controller.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// Reading our largest layout takes a few hundred exchanges.
constexpr int kLoadWaitMs = 60000;
// This longer limit covers the whole chain after a firmware download starts: the transfer, the
// page's reconnection and its description of the new revision. The table reading that follows is
// waited for separately with the load limit.
constexpr int kFirmwareWaitMs = 90000;

// The helpers find the tool's widgets and actions by object name, so renaming "TextOutput",
// "TableData" or an action breaks the tests here and not at compile time. Columns count from 0
// everywhere: on an axis row, column 1 is axis B, the same index as Axes[1] in the simulator's
// state.
class ConfigEndToEndNetnsTest : public ToolFixture
{
protected:
    // The tool on a page connected to a simulator started with `switches`, its table read.
    ToolSystem* Start(const QStringList& switches = {})
    {
        // Two tests call StartSimulator themselves to fill the simulator's stores and then call
        // Start(). For them this second call has to leave the running simulator and its stores in
        // place, since they go on using references taken before it.
        if (!StartSimulator(switches)) return nullptr;
        auto* tool = StartTool<ToolSystem>(ToolKindConfiguration);
        // The tool is new, so the first completed reading job is enough. A tool that could not be
        // made skips the wait and is returned as null, which the callers stop on with ASSERT_NE.
        if (tool && !WaitLoaded(tool, 0)) {
            ADD_FAILURE() << "the table was not read: " << Output(tool).toStdString();
            return nullptr;
        }
        return tool;
    }
    // Waits until more than `jobsBefore` reading jobs have run to their end.
    static bool WaitLoaded(ToolSystem* tool, int jobsBefore)
    {
        // Both halves are needed. "Not running" alone would hold before the job has begun, and the
        // count alone could be reached while a further job is still filling the table. Callers
        // therefore take the count before the action that starts a job; taken later, it might
        // already include that job and the wait would time out.
        return WaitUntil(
            [&] { return tool->ReadJob().completedJobs > jobsBefore && !tool->ReadJob().running; },
            kLoadWaitMs);
    }
    static QString Output(ToolSystem* tool)
    {
        return tool->findChild<QPlainTextEdit*>(QStringLiteral("TextOutput"))->toPlainText();
    }
    static QTableWidget* Table(ToolSystem* tool)
    {
        return tool->findChild<QTableWidget*>(QStringLiteral("TableData"));
    }
    static int RowOf(ToolSystem* tool, const char* key)
    {
        // The index in RowItems() is used directly as the table's row, so the two must stay in
        // step. The comparison is case sensitive and the first match wins; -1 means that the
        // loaded table has no such item.
        const QList<ConfigItem>& rows = tool->RowItems();
        for (int row = 0; row < rows.size(); ++row)
            if (rows.at(row).key == QLatin1String(key)) return row;
        return -1;
    }
    static QString Cell(ToolSystem* tool, const char* key, int column)
    {
        // An unknown key, a position without an item and an item with no text all come back as an
        // empty string, so a test that expects an empty cell cannot tell these three apart.
        const int row = RowOf(tool, key);
        QTableWidgetItem* cell = row < 0 ? nullptr : Table(tool)->item(row, column);
        return cell ? cell->text() : QString();
    }
    // What the table shows, row by row: the row's label and its cells.
    static QStringList TableText(ToolSystem* tool)
    {
        // Positions without an item are kept as empty fields, so each row has columnCount() + 1
        // fields. Two snapshots are then equal only if labels, cells and their positions all
        // agree, which is how the restore test compares two controllers.
        QTableWidget* table = Table(tool);
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            QTableWidgetItem* header = table->verticalHeaderItem(row);
            cells << (header ? header->text() : QString());
            for (int column = 0; column < table->columnCount(); ++column) {
                QTableWidgetItem* cell = table->item(row, column);
                cells << (cell ? cell->text() : QString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // A user's edit of one cell, and the controller's value shown again afterwards.
    static bool Edit(ToolSystem* tool, const char* key, int column, const QString& value)
    {
        // The row is looked up by key for each edit, because a reading job may lay out the table
        // anew. The item at the given column must exist.
        const int row = RowOf(tool, key);
        if (row < 0) return false;
        Table(tool)->setCurrentCell(row, column);
        // Setting the text of an item makes the table widget emit its change signals, just as a
        // finished in-place edit does, and that is what the tool reacts to.
        Table(tool)->item(row, column)->setText(value);
        // The values are compared as numbers because the controller's form may differ from the
        // typed one, such as 12.5000 for 12.5. Text that is not a number converts to 0, so 0 is a
        // poor value to test an edit with.
        return WaitUntil(
            [&] { return Cell(tool, key, column).toDouble() == value.toDouble() && !Busy(tool); });
    }
    static bool Busy(ToolSystem* tool) { return tool->ReadJob().running; }
    // ASSERT_NE returns from this helper only. With a wrong action name the failure is recorded,
    // but the calling test runs on to its next wait.
    void Trigger(ToolSystem* tool, const char* action)
    {
        QAction* found = tool->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(found, nullptr) << action;
        // trigger() runs the connected slots before it returns, and a modal dialog opened there
        // holds it until answered. The answers must therefore be queued before Trigger is called.
        found->trigger();
    }
    // The next file dialog is answered with `path`.
    void ChooseFile(const QString& path)
    {
        // The path is captured by value, since the answer runs when the dialog opens, after
        // ChooseFile has returned.
        Answerer().AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialog->windowTitle().toStdString();
            files->selectFile(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    // A fresh controller of the same model in place of the one the page was connected to; the
    // page connects to it and the tool reads its table.
    bool ReplaceController(ToolSystem* tool, const QStringList& switches = {})
    {
        // The count is taken before the page disconnects, so that only a reading job finished
        // after this point can satisfy the wait at the end.
        const int jobs = tool->ReadJob().completedJobs;
        Page()->Disconnect();
        // Stopping the simulator ends the life of its controller. References to that controller or
        // its stores must not be used after this call.
        Simulator().Stop();
        QString error;
        if (!Simulator().Start(switches, error)) {
            ADD_FAILURE() << "the second simulator did not start: " << error.toStdString();
            return false;
        }
        Page()->Connect(Connection(), true);
        // The table is waited for only once the client is connected; if the connection times out,
        // the second wait is skipped and the result is false.
        return WaitUntil([&] { return Page()->GetClient()->IsConnected(); }, kConnectWaitMs) &&
               WaitLoaded(tool, jobs);
    }

    // Google Test makes a new fixture object for each test, so each has its own directory, removed
    // at the end, and file names may repeat between tests.
    QTemporaryDir m_files;
};

TEST_F(ConfigEndToEndNetnsTest, TheTableFillsFromTheControllerAndEditsAreWhatItHoldsAfterwards)
{
    // No switches are given, so the expected texts below rest on the simulator's defaults: model
    // VXR7040 and serial number 12345.
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    const QString output = Output(tool);
    EXPECT_TRUE(output.contains(QStringLiteral("Loading configuration data for VXR7040...")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Configuration data for VXR7040 loaded")));
    // The tool reports a refused or unusable command as "<item> failed: CMD[...]", so the absence
    // of this fragment covers the whole reading and not just its last line.
    EXPECT_FALSE(output.contains(QStringLiteral(" failed: "))) << output.toStdString();
    EXPECT_TRUE(tool->findChild<QLabel*>(QStringLiteral("LabelID"))
                    ->text()
                    .contains(QStringLiteral("controller = VXR7040")));
    EXPECT_EQ(tool->findChild<QLabel*>(QStringLiteral("LabelSerial"))->text(),
              QStringLiteral("12345"));

    // Four axes and two planes; every item row holds the controller's values.
    QTableWidget* table = Table(tool);
    // This has to hold before the loops below visit columns 0 to 3.
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(Cell(tool, "AXT", 1), QStringLiteral("Axis B"));
    // The plane row uses the same four-column table, but only its first two columns are filled:
    // column 1 is plane T and column 2 stays empty.
    EXPECT_EQ(Cell(tool, "PLT", 1), QStringLiteral("Axis T"));
    EXPECT_EQ(Cell(tool, "PLT", 2), QString());
    for (const char* key : {"KP", "ER", "MT", "BA"}) {
        for (int column = 0; column < 4; ++column) {
            const QString cell = Cell(tool, key, column);
            // A question mark counts as a value that was not read. ConfigItem takes the same view
            // and makes no write command from a value that contains one.
            EXPECT_FALSE(cell.isEmpty() || cell.contains(QLatin1Char('?')))
                << key << " " << column << ": " << cell.toStdString();
        }
    }
    EXPECT_EQ(Cell(tool, "IA", 0), QStringLiteral("192.168.0.40"));
    EXPECT_EQ(Cell(tool, "VS", 0).toDouble(), Simulator().Controller().GetState().Plane.Speed);

    // A gain the servo model keeps, and an item the parameter store keeps.
    Simulator().ClearTranscript();
    // Column 1 is axis B, so the command is "KPB=" followed by the text as typed, not the
    // four-decimal form found in the backup.
    ASSERT_TRUE(Edit(tool, "KP", 1, QStringLiteral("12.5")));
    EXPECT_TRUE(Simulator().Received().contains("KPB=12.5\r"))
        << Simulator().Transcript().toStdString();
    EXPECT_EQ(Simulator().Controller().GetState().Axes[1].Settings.KP, 12.5);
    ASSERT_TRUE(Edit(tool, "ER", 2, QStringLiteral("321")));
    // Taken after the edits and just before the refresh, so the wait cannot be met by an earlier
    // job. The cells checked next then come from the controller and are not what the test typed.
    const int jobs = tool->ReadJob().completedJobs;
    Trigger(tool, "actionRefresh");
    ASSERT_TRUE(WaitLoaded(tool, jobs));
    EXPECT_EQ(Cell(tool, "KP", 1).toDouble(), 12.5);
    EXPECT_EQ(Cell(tool, "ER", 2).toDouble(), 321.0);
    // Axis B was not edited, and its 0 shows that the write to axis C did not spread along the
    // row.
    EXPECT_EQ(Cell(tool, "ER", 1).toDouble(), 0.0);

    // The whole row of "BA": exactly the axes showing 1.
    Simulator().ClearTranscript();
    ASSERT_TRUE(Edit(tool, "BA", 2, QStringLiteral("1")));
    EXPECT_TRUE(Simulator().Received().contains("BA C\r"))
        << Simulator().Transcript().toStdString();
}

TEST_F(ConfigEndToEndNetnsTest, BackupExportAndRestoreIntoAFreshControllerOfTheSameModel)
{
    // The simulator runs before the tool is made, so that its program, variables and array can be
    // filled in first.
    ASSERT_TRUE(StartSimulator());
    ctlsim::TransferStore& a = Simulator().Controller().Transfers();
    const std::string program = "#START\rspeed=100\rMG \"HELLO\"\rEN\r";
    a.SetProgram(program);
    // The program text sets speed to 100 while the store holds 250. A restored 250 must therefore
    // come from the backup's variables and not from the program.
    ASSERT_TRUE(a.Variables().Set("speed", 250));
    ASSERT_TRUE(a.Variables().Set("count", -3.5));
    ASSERT_TRUE(a.Arrays().Define("table", 5));
    ASSERT_TRUE(a.Arrays().SetValues("table", {1, 2.5, -3, 4, 5}));
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(Edit(tool, "KP", 1, QStringLiteral("12.5")));
    ASSERT_TRUE(Edit(tool, "ER", 2, QStringLiteral("321")));
    ASSERT_TRUE(Edit(tool, "MT", 3, QStringLiteral("-1")));
    // Taken after the three edits, this snapshot is what the second controller must show once the
    // restore has been read back.
    const QStringList shownOnA = TableText(tool);

    // Backup: "x" becomes "x.bak"; an older file's keys go.
    const QString path = m_files.filePath(QStringLiteral("x"));
    {
        // The inner block matters: QSettings writes its changes to disk at the latest when it is
        // destroyed, so the old file is complete before the backup runs.
        QSettings old(path + QStringLiteral(".bak"), QSettings::IniFormat);
        old.setValue(QStringLiteral("Old/Key"), 1);
    }
    ChooseFile(path);
    Trigger(tool, "actionBackupFile");
    ASSERT_TRUE(WaitUntil([&] { return Output(tool).endsWith(QStringLiteral("Done")); }))
        << Output(tool).toStdString();
    {
        QSettings file(path + QStringLiteral(".bak"), QSettings::IniFormat);
        EXPECT_FALSE(file.contains(QStringLiteral("Old/Key")));
        EXPECT_EQ(file.value(QStringLiteral("SystemInfo/Device")).toString(),
                  QStringLiteral("VXR7040"));
        EXPECT_EQ(file.value(QStringLiteral("SystemInfo/Serial")).toString(),
                  QStringLiteral("12345"));
        // An axis item's entry is one string with a CR-ended command for each axis, so the test
        // looks for axis B's command inside it.
        EXPECT_TRUE(file.value(QStringLiteral("Configuration/KP"))
                        .toString()
                        .contains(QStringLiteral("KPB=12.5000\r")));
        EXPECT_TRUE(file.value(QStringLiteral("Configuration/ER"))
                        .toString()
                        .contains(QStringLiteral("ERC=321.0000\r")));
        QStringList variables;
        // beginReadArray returns the number of entries. The backup lists "count" before "speed"
        // although "speed" was set first, so its order does not follow the order of setting.
        const int count = file.beginReadArray(QStringLiteral("Data/Variable"));
        for (int index = 0; index < count; ++index) {
            file.setArrayIndex(index);
            variables << file.value(QStringLiteral("Name")).toString();
        }
        file.endArray();
        EXPECT_EQ(variables, (QStringList{QStringLiteral("count"), QStringLiteral("speed")}));
        ASSERT_EQ(file.beginReadArray(QStringLiteral("Data/Array")), 1);
        file.setArrayIndex(0);
        EXPECT_EQ(file.value(QStringLiteral("Name")).toString(), QStringLiteral("table"));
        // The array's size and its values are stored under separate keys, and both must say five.
        EXPECT_EQ(file.value(QStringLiteral("Size")).toInt(), 5);
        EXPECT_EQ(file.value(QStringLiteral("Value")).toStringList().size(), 5);
        file.endArray();
        EXPECT_TRUE(file.value(QStringLiteral("Program/Program"))
                        .toString()
                        .contains(QStringLiteral("MG \"HELLO\"")));
    }
    // A name in capitals keeps its extension.
    ChooseFile(m_files.filePath(QStringLiteral("y.BAK")));
    // The extension test has to ignore case, or the chosen name would become "y.BAK.bak" and the
    // wait below would time out.
    Trigger(tool, "actionBackupFile");
    EXPECT_TRUE(
        WaitUntil([&] { return QFile::exists(m_files.filePath(QStringLiteral("y.BAK"))); }));

    // Export: a command file, one command per CR LF line.
    ChooseFile(m_files.filePath(QStringLiteral("params")));
    Trigger(tool, "actionParametersToVXR");
    // The file is opened without a wait, so the export must be completely written by the time
    // Trigger returns.
    QFile vxr(m_files.filePath(QStringLiteral("params.vxr")));
    ASSERT_TRUE(vxr.open(QIODevice::ReadOnly));
    const QByteArray exported = vxr.readAll();
    EXPECT_TRUE(exported.startsWith("REM Source Firmware = VXR7040 Rev 2.1.0\r\n"
                                    "REM Source Serial = 12345\r\nREM Total Axis = 4\r\n"))
        << exported.left(200).constData();
    // The three commands stand together in this order. The restore tests further down look for "RC
    // 0" in the simulator's transcript as the sign that a restore has begun to send.
    EXPECT_TRUE(exported.contains("\r\nRC 0\r\nMO\r\nST\r\n"));
    EXPECT_TRUE(exported.contains("\r\nKPB=12.5000\r\n"));
    EXPECT_TRUE(exported.endsWith("\r\nEN\r\n"));
    // Item texts already end in CR, and the file's lines end in CR LF. If an item's own CR were
    // kept, "KPB=12.5000" would be followed by CR CR LF.
    EXPECT_FALSE(exported.contains("\r\r"));

    // A fresh controller of the same model holds none of it (A goes with its store).
    const auto variablesOnA = a.Variables().List();
    ASSERT_TRUE(ReplaceController(tool));
    // These two checks show that the new controller differs from the first, without which the
    // equality after the restore would prove nothing.
    EXPECT_NE(Cell(tool, "KP", 1).toDouble(), 12.5);
    EXPECT_NE(TableText(tool), shownOnA);

    // The answers are used in the order they are queued: first the file dialog, then the box with
    // the options.
    ChooseFile(path + QStringLiteral(".bak"));
    Answerer().AnswerWithButton(QStringLiteral("OK"));  // "Restore Options", all three
    const int jobs = tool->ReadJob().completedJobs;
    Trigger(tool, "actionRestoreFile");
    ASSERT_TRUE(WaitUntil(
        [&] { return Output(tool).contains(QStringLiteral("Restore completed")); }, kLoadWaitMs))
        << Output(tool).toStdString();
    ASSERT_TRUE(WaitLoaded(tool, jobs));  // the refresh after the restore
    // The output still holds the lines of earlier jobs, so only the part from the last download
    // heading is searched for failures.
    const QString restoreLines = Output(tool).mid(
        Output(tool).lastIndexOf(QStringLiteral("Downloading configuration data for VXR7040")));
    EXPECT_FALSE(restoreLines.contains(QStringLiteral(" failed: "))) << restoreLines.toStdString();
    EXPECT_EQ(TableText(tool), shownOnA);

    // The store is fetched again from the running controller, because the earlier reference went
    // with the simulator that was stopped.
    ctlsim::TransferStore& b = Simulator().Controller().Transfers();
    EXPECT_EQ(b.Program(), program);
    EXPECT_EQ(b.Variables().List(), variablesOnA);
    std::vector<double> values;
    ASSERT_TRUE(b.Arrays().Values("table", values));
    EXPECT_EQ(values, (std::vector<double>{1, 2.5, -3, 4, 5}));
}

TEST_F(ConfigEndToEndNetnsTest, ACraftedBackupSendsNoneOfWhatItSmuggles)
{
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    const QString path = m_files.filePath(QStringLiteral("crafted.bak"));
    {
        // The file mixes entries to be refused with sound ones. KP hides a second command behind a
        // semicolon, BA holds a command of another kind and one variable name contains a
        // semicolon, while KD and the variable "speed" are valid.
        QSettings file(path, QSettings::IniFormat);
        // The device is the connected model, so a refusal cannot be put down to a backup of a
        // different controller.
        file.setValue(QStringLiteral("SystemInfo/Device"), QStringLiteral("VXR7040"));
        file.setValue(QStringLiteral("Configuration/KP"), QStringLiteral("KPA=1;XQ\r"));
        file.setValue(QStringLiteral("Configuration/KD"), QStringLiteral("KDA=2\rKDB=3\r"));
        file.beginWriteArray(QStringLiteral("Configuration/BA"), 1);
        file.setArrayIndex(0);
        file.setValue(QStringLiteral("Cmd"), QStringLiteral("BN\r"));
        file.endArray();
        file.beginWriteArray(QStringLiteral("Data/Variable"), 2);
        file.setArrayIndex(0);
        file.setValue(QStringLiteral("Name"), QStringLiteral("a;b"));
        file.setValue(QStringLiteral("Value"), QStringLiteral("1"));
        file.setArrayIndex(1);
        file.setValue(QStringLiteral("Name"), QStringLiteral("speed"));
        file.setValue(QStringLiteral("Value"), QStringLiteral("100"));
        file.endArray();
    }

    // "Restore Options" closed: nothing goes to the controller.
    Simulator().ClearTranscript();
    ChooseFile(path);
    Answerer().AnswerWith([](QDialog* options) { options->reject(); });
    Trigger(tool, "actionRestoreFile");
    // The condition is never true, so this simply runs for the full 300 ms. It gives a command
    // sent by mistake time to reach the simulator before its absence is checked.
    ToolFixture::WaitUntil([] { return false; }, 300);
    EXPECT_FALSE(Simulator().Received().contains("RC 0")) << Simulator().Transcript().toStdString();
    EXPECT_FALSE(Output(tool).contains(QStringLiteral("Downloading")));

    // Refused whole: the controller is not even stopped, and none of the sound entries is sent.
    const double gainBefore = Simulator().Controller().GetState().Axes[1].Settings.KD;
    ChooseFile(path);
    Answerer().AnswerWithButton(QStringLiteral("OK"));
    Trigger(tool, "actionRestoreFile");
    // Waiting for the closing line means that the failures of the single entries have been
    // reported before it and can be checked below.
    ASSERT_TRUE(WaitUntil([&] {
        return Output(tool).endsWith(
            QStringLiteral("Nothing restored: the backup cannot be restored whole"));
    })) << Output(tool).toStdString();
    const QByteArray received = Simulator().Received();
    // The transcript was last cleared before the cancelled attempt, so this covers both attempts.
    // The list includes the sound KDA=2 and "speed": one bad entry has to hold back the valid ones
    // too.
    for (const char* command : {"RC 0", "KDA=2", "speed", "XQ", "BN", "a;b"})
        EXPECT_FALSE(received.contains(command))
            << command << Simulator().Transcript().toStdString();
    const QString output = Output(tool);
    // The reply is empty because the command was refused before it was sent. The message shows the
    // command without its closing CR.
    EXPECT_TRUE(output.contains(QStringLiteral(
        "Proportional Gain failed: CMD[KPA=1;XQ] Reply[] due to Not a command this item writes")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Brushless Axis failed: CMD[BN] Reply[]")));
    EXPECT_TRUE(output.contains(QStringLiteral("Set Variable a;b failed")));
    double speed = 0;
    EXPECT_FALSE(Simulator().Controller().Transfers().Variables().Get("speed", speed));
    // Axis B is the one that the sound command KDB=3 would have changed.
    EXPECT_EQ(Simulator().Controller().GetState().Axes[1].Settings.KD, gainBefore);
}

// A backup whose one array value the download would refuse: before, the restore stopped the
// controller, freed both arrays and made them anew (41, 42, 43 became 0, 0, 0), restored
// neither and said it completed.
TEST_F(ConfigEndToEndNetnsTest, ABadArrayValueLeavesTheControllerAsItWas)
{
    ASSERT_TRUE(StartSimulator());
    ctlsim::TransferStore& store = Simulator().Controller().Transfers();
    ASSERT_TRUE(store.Arrays().Define("first", 3));
    ASSERT_TRUE(store.Arrays().SetValues("first", {41, 42, 43}));
    ASSERT_TRUE(store.Arrays().Define("second", 2));
    ASSERT_TRUE(store.Arrays().SetValues("second", {1, 2}));
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    // The reading job's own traffic is dropped here, as its queries could contain names such as
    // "KPA" that the check below must not find.
    Simulator().ClearTranscript();

    // TERVO_SOURCE_DIR has to name the source tree. When it is unset, fromLocal8Bit gives an empty
    // string and the path starts at /tests, where the backup would not be found.
    ChooseFile(QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) +
               QStringLiteral("/tests/suite/tools/config/data/backups/bad-array-value.bak"));
    Answerer().AnswerWithButton(QStringLiteral("OK"));
    Trigger(tool, "actionRestoreFile");
    // EXPECT and not ASSERT, so that after a time-out the checks on the transcript and the arrays
    // still run and show how far the restore went.
    EXPECT_TRUE(WaitUntil([&] {
        return Output(tool).contains(QStringLiteral("Nothing restored"));
    })) << Output(tool).toStdString();
    const QByteArray received = Simulator().Received();
    for (const char* command : {"RC 0", "DA ", "DM ", "speed", "KPA"})
        EXPECT_FALSE(received.contains(command))
            << command << Simulator().Transcript().toStdString();
    std::vector<double> values;
    ASSERT_TRUE(store.Arrays().Values("first", values));
    EXPECT_EQ(values, (std::vector<double>{41, 42, 43}));
    // The same vector is passed again. The comparison holds only if Values replaces the three
    // earlier numbers and does not append to them.
    ASSERT_TRUE(store.Arrays().Values("second", values));
    EXPECT_EQ(values, (std::vector<double>{1, 2}));
    EXPECT_FALSE(Output(tool).contains(QStringLiteral("Restore completed")));
}

// A controller answering garbage to a number format never gets it back: the job puts the
// formats back at its end, and an "inf" shown in the edit went out as "VF inf".
TEST_F(ConfigEndToEndNetnsTest, AGarbageNumberFormatIsNotWrittenBack)
{
    // The switch joins a command and its answer with "=": MG_VF is answered with " inf". The tool
    // trims the reply, so the message below shows Reply[inf].
    ToolSystem* tool = Start({QStringLiteral("--reply"), QStringLiteral("MG_VF= inf")});
    ASSERT_NE(tool, nullptr);
    // Start() returns only after the reading job has ended, and the formats are put back within
    // that job, so a single look at the transcript is enough.
    const QByteArray received = Simulator().Received();
    EXPECT_TRUE(received.contains("MG_VF\r"));
    EXPECT_FALSE(received.contains("VF inf")) << Simulator().Transcript().toStdString();
    EXPECT_TRUE(Output(tool).contains(
        QStringLiteral("Get Variable Format failed: CMD[MG_VF] Reply[inf] due to The reply is "
                       "not a number")))
        << Output(tool).toStdString();
}

// The controller refusing its variable list: the box is answered and the backup goes on, but
// the good backup on disk is not replaced by one without the variables.
TEST_F(ConfigEndToEndNetnsTest, ABackupTheControllerCannotGiveKeepsTheOldFile)
{
    // Refusing LV does not disturb the reading of the table, so Start() still succeeds and the
    // failure appears only in the backup.
    ToolSystem* tool = Start({QStringLiteral("--refuse"), QStringLiteral("LV")});
    ASSERT_NE(tool, nullptr);
    const QString path = m_files.filePath(QStringLiteral("good.bak"));
    const QByteArray good = "[SystemInfo]\nDevice=VXR7040\n";
    {
        // The block closes the file and so flushes it before the tool works with the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(good), good.size());
    }
    // The name without an extension becomes "good.bak", which is the file just written.
    ChooseFile(m_files.filePath(QStringLiteral("good")));
    Answerer().AnswerWithButton(QStringLiteral("OK"));  // "List Variable"
    Trigger(tool, "actionBackupFile");
    ASSERT_TRUE(WaitUntil([&] { return Output(tool).contains(QStringLiteral("Backup failed")); }))
        << Output(tool).toStdString();
    EXPECT_TRUE(Simulator().Received().contains("LV\r"));
    // The command and reply are empty because the message describes the backup as a whole. It ends
    // with the full path of the file that was kept.
    EXPECT_TRUE(Output(tool).endsWith(
        QStringLiteral(
            "Backup failed: CMD[] Reply[] due to the controller did not give the variables; ") +
        path + QStringLiteral(" was not written")))
        << Output(tool).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so even the same settings written in another layout would
    // count as a replaced file.
    EXPECT_EQ(file.readAll(), good);
}

TEST_F(ConfigEndToEndNetnsTest, BurnsAnswerAfterTheirTime)
{
    ToolSystem* tool = Start({QStringLiteral("--burn-time"), QStringLiteral("200")});
    ASSERT_NE(tool, nullptr);
    Simulator().ClearTranscript();
    Trigger(tool, "actionBurnAll");
    // BV has to be the last of the three commands, because the loop below checks for BN and BP
    // without a further wait.
    EXPECT_TRUE(Simulator().WaitForReceived("BV\r"));
    for (const char* burn : {"BN\r", "BP\r", "BV\r"})
        EXPECT_TRUE(Simulator().Received().contains(burn)) << burn;
    // The delayed answers must not lead to a modal dialog.
    EXPECT_TRUE(Answerer().Records().isEmpty());
}

TEST_F(ConfigEndToEndNetnsTest, AFirmwareImageDownloadsWithProgressAndThePageComesBack)
{
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    const QString path = m_files.filePath(QStringLiteral("image.bin"));
    // The image carries the flag of the connected controller, so that it fits this model, and a
    // revision that differs from the one in use, so that the page's new description can be
    // recognised.
    const std::vector<std::uint8_t> image =
        tervo::BuildFirmwareImage(static_cast<std::uint8_t>(Page()->GetControllerInfo().flag),
                                  "9.8.7", std::vector<std::uint8_t>(3000, 0x3C));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    // The QFile object lives until the end of the test, so it is closed by hand; otherwise the
    // last bytes might still be in its buffer when the tool reads the image.
    file.close();

    // At least two more line ends must appear: with 10 before the download, 12 are needed for the
    // check below to pass.
    const int linesBefore = Output(tool).count(QLatin1Char('\n'));
    const int jobs = tool->ReadJob().completedJobs;
    ChooseFile(path);
    Trigger(tool, "actionLoadFirmware");
    // The page opens its connection again and describes the controller with its new revision;
    // the tool reads its table anew.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The client is connected before the download too, so its state alone would end the
            // wait at once. The new revision shows that the page has described the controller
            // again.
            return Page()->GetConnectionStatus().revision.contains(QStringLiteral("9.8.7")) &&
                   Page()->GetClient()->IsConnected();
        },
        kFirmwareWaitMs))
        << Output(tool).toStdString();
    EXPECT_TRUE(WaitLoaded(tool, jobs));
    const QString output = Output(tool);
    EXPECT_GT(output.count(QLatin1Char('\n')), linesBefore + 1) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Process failed"))) << output.toStdString();
    // Exactly one image means that the download took place and was not repeated.
    EXPECT_EQ(Simulator().Controller().Transfers().FirmwareImages().size(), 1u);
}

TEST_F(ConfigEndToEndNetnsTest, TheRemoteIoUnitShowsItsBanksAndLocks)
{
    ToolSystem* tool = Start({QStringLiteral("--model"), QStringLiteral("ZEB-Q400")});
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(Output(tool).contains(QStringLiteral("Configuration data for ZEB-Q400 loaded")))
        << Output(tool).toStdString();
    // The two labels are joined so that the test does not depend on which of them carries the
    // analog range.
    const QString identity = tool->findChild<QLabel*>(QStringLiteral("LabelID"))->text() +
                             tool->findChild<QLabel*>(QStringLiteral("LabelID2"))->text();
    EXPECT_TRUE(identity.contains(QStringLiteral("analog inputs = 12 bits range 0 to 5")));
    EXPECT_TRUE(tool->ReadJob().oddChannelLock);
    QStringList labels;
    QTableWidget* table = Table(tool);
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->verticalHeaderItem(row)) labels << table->verticalHeaderItem(row)->text();
    // Banks of eight outputs, numbered from 0: 24 outputs give three.
    EXPECT_TRUE(labels.contains(QStringLiteral("Output Port Bank 0")))
        << labels.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Output Port Bank 2")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Output Port Bank 3")));
    EXPECT_FALSE(Output(tool).contains(QStringLiteral(" failed: "))) << Output(tool).toStdString();
}

// Over a serial line the table fills one row per step, and items that may not be written over
// a serial line are not editable there (while over Ethernet they are).
TEST_F(ConfigEndToEndNetnsTest, TheTableFillsOverASerialLine)
{
    ASSERT_TRUE(StartSimulator({QStringLiteral("--serial-port"), QStringLiteral("pty")}));
    // Start() cannot be used here, as the page has to be given the serial connection after the
    // simulator runs and before the tool is made.
    SetPageConnection(Simulator().SerialConnection());
    auto* tool = StartTool<ToolSystem>(ToolKindConfiguration);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitLoaded(tool, 0)) << Output(tool).toStdString();
    EXPECT_TRUE(Output(tool).contains(QStringLiteral("Configuration data for VXR7040 loaded")))
        << Output(tool).toStdString();
    EXPECT_FALSE(Output(tool).contains(QStringLiteral(" failed: "))) << Output(tool).toStdString();
    for (int column = 0; column < 4; ++column)
        EXPECT_FALSE(Cell(tool, "KP", column).isEmpty()) << column;
    const int serialPort = RowOf(tool, "CC");
    const int address = RowOf(tool, "IA");
    // RowOf gives -1 for a missing item, and the table has no item at that row, so both rows are
    // checked before their flags are read.
    ASSERT_GE(serialPort, 0);
    ASSERT_GE(address, 0);
    EXPECT_FALSE(Table(tool)->item(serialPort, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(Table(tool)->item(address, 0)->flags() & Qt::ItemIsEditable);

    // KP remains writable over the serial line, so the lock above belongs to single items and not
    // to the whole table.
    ASSERT_TRUE(Edit(tool, "KP", 1, QStringLiteral("4.25")));
    EXPECT_EQ(Simulator().Controller().GetState().Axes[1].Settings.KP, 4.25);
}

TEST_F(ConfigEndToEndNetnsTest, OverEthernetTheNetworkItemsAreTheOnesNotEditable)
{
    ToolSystem* tool = Start();
    ASSERT_NE(tool, nullptr);
    // The same two items as in the serial test with their roles exchanged: CC can now be edited
    // and IA cannot. SN is locked here as well.
    EXPECT_TRUE(Table(tool)->item(RowOf(tool, "CC"), 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Table(tool)->item(RowOf(tool, "IA"), 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Table(tool)->item(RowOf(tool, "SN"), 0)->flags() & Qt::ItemIsEditable);
}

}  // namespace
