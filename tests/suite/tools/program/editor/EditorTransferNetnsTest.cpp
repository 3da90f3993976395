// The Editor's transfers and program execution against the real service and the simulated
// controller: what reaches the controller, and the lines the Output page shows.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DockInformation.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/FrameProject.h"
#include "tools/program/editor/ToolEditor.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "settings/ToolSettings.h"

#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// Drives the Editor's transfer, array, project and run actions against a simulated controller and
// checks both ends: the bytes the simulator received and the lines on the Output page. Start
// launches the simulator before the tool and records the client's command-enable signal in
// m_enables. RunJob needs that record to know when a triggered job has ended, so a test calls
// Start first. File dialogs are modal, so Choose queues the answer before the action is triggered.
// Tests clear the simulator's transcript just before the step they check, so that earlier traffic
// doesn't count.
QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

class EditorTransferNetnsTest : public ToolFixture
{
protected:
    // Returns null when the simulator or the tool fails to start, so each test asserts the pointer
    // before using it. The switches go to the simulator unchanged.
    ToolEditor* Start(const QStringList& switches = {})
    {
        if (!StartSimulator(switches)) return nullptr;
        auto* editor = StartTool<ToolEditor>(ToolKindEditor);
        if (!editor) return nullptr;
        CTervoClient* client = Page()->GetClient();
        // The editor is the connection's context object, so the connection ends when the editor is
        // destroyed.
        QObject::connect(client, &CTervoClient::FireRequestEnableCmd, editor,
                         [this](bool enable) { m_enables << enable; });
        return editor;
    }
    static QStringList Output(ToolEditor* editor)
    {
        const QString text = editor->Dock()->OutputBrowser()->toPlainText();
        // Splitting an empty text would give one empty line; an empty page has to count as no
        // lines.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    static bool Shows(ToolEditor* editor, const QString& line)
    {
        return Output(editor).contains(line);
    }
    static void SetProgram(ToolEditor* editor, const QString& text)
    {
        editor->Manager()->CurrentDocument()->SetText(text);
    }
    // The program the controller holds, LF lines.
    QByteArray StoredProgram()
    {
        QByteArray program;
        EXPECT_GE(Page()->GetClient()->UploadProgram(program), 0);
        return program;
    }
    // Runs an action and waits until the job it started has ended.
    bool RunJob(ToolEditor* editor, const char* action)
    {
        const int ends = m_enables.count(true);
        editor->Action(action)->trigger();
        return WaitUntil([&] { return m_enables.count(true) > ends && editor->isEnabled(); });
    }

    QString Write(const char* name, const QByteArray& content)
    {
        const QString path = m_folder.filePath(L1(name));
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // The next file dialog is answered with this file.
    void Choose(const QString& path)
    {
        // The path is captured by value, because the answer runs later, when the dialog opens.
        Answerer().AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialog->windowTitle().toStdString();
            files->selectFile(path);
            // QFileDialog's accept is protected, so it is called by name through the meta object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QByteArray Ask(const char* command)
    {
        QByteArray reply;
        EXPECT_GE(Page()->GetClient()->SendCommand(command, reply), 0) << command;
        return reply;
    }

    QTemporaryDir m_folder;
    QList<bool> m_enables;  // the client's command-enable requests, in order
};

TEST_F(EditorTransferNetnsTest, DownloadsTheDocumentAndUploadsItIntoANewOne)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    SetProgram(editor, L1("#START\nMG \"HELLO\"\nEN\n"));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    const QStringList output = Output(editor);
    ASSERT_GE(output.size(), 2) << output.join(L1("|")).toStdString();
    EXPECT_TRUE(output.at(0).startsWith(L1("Processing "))) << output.at(0).toStdString();
    EXPECT_TRUE(output.at(0).endsWith(L1("Edit0"))) << output.at(0).toStdString();
    EXPECT_EQ(output.last(), L1("Done"));
    // One job makes one pair: commands are disabled when it starts and enabled when it ends.
    EXPECT_EQ(m_enables, (QList<bool>{false, true}));
    EXPECT_TRUE(StoredProgram().startsWith("#START\nMG \"HELLO\"\nEN"));

    const int documents = editor->Tabs()->count();
    ASSERT_TRUE(RunJob(editor, "actionUploadProgram"));
    // The upload's end reaches its own done slot only: no second "Done".
    EXPECT_EQ(Output(editor), output);
    // The new document may appear after the commands are enabled again, so its tab is awaited on
    // its own.
    ASSERT_TRUE(WaitUntil([&] { return editor->Tabs()->count() == documents + 1; }));
    EXPECT_EQ(editor->Manager()->CurrentInfo().fileName, L1("Edit1"));
    EXPECT_TRUE(editor->Manager()->CurrentProgramText().startsWith(L1("#START\nMG \"HELLO\"\nEN")))
        << editor->Manager()->CurrentProgramText().toStdString();
    EXPECT_EQ(m_enables, (QList<bool>{false, true, false, true}));
    editor->Manager()->CloseDocument(editor->Manager()->CurrentInfo(), true);
}

TEST_F(EditorTransferNetnsTest, ARefusedLineIsNamedWithTheControllersReason)
{
    ToolEditor* editor = Start({L1("--refuse-line"), L1("BADCMD")});
    // See the check below: with the option on, a missing XQ proves that the refusal stopped the
    // run.
    ASSERT_NE(editor, nullptr);
    // Run after download must not run a program the controller refused.
    ToolSettings settings = LoadToolSettings(QString());
    settings.EditorRunAfterDownload = true;
    SaveToolSettings(QString(), settings);
    SetProgram(editor, L1("#START\nBADCMD\nEN\n"));
    // Only the traffic of this download may count in the search for XQ at the end.
    Simulator().ClearTranscript();
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    const QStringList output = Output(editor);
    ASSERT_GE(output.size(), 3) << output.join(L1("|")).toStdString();
    EXPECT_TRUE(output.at(1).startsWith(L1("? received:"))) << output.at(1).toStdString();
    EXPECT_TRUE(output.last().startsWith(L1("Line 1: ")))
        << output.last().toStdString() << Simulator().Transcript().toStdString();
    EXPECT_TRUE(output.last().contains(L1("Invalid program line"))) << output.last().toStdString();
    EXPECT_FALSE(output.contains(L1("Done")));
    // An absence can't be waited for, so a late XQ gets 400 ms to show up before the transcript is
    // searched.
    QTest::qWait(400);
    EXPECT_FALSE(Simulator().Transcript().contains(L1("XQ")));
}

TEST_F(EditorTransferNetnsTest, RunAfterDownloadExecutesAfterDone)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    ToolSettings settings = LoadToolSettings(QString());
    settings.EditorRunAfterDownload = true;
    SaveToolSettings(QString(), settings);
    SetProgram(editor, L1("#START\nEN\n"));
    Simulator().ClearTranscript();
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    EXPECT_EQ(Output(editor).last(), L1("Done"));
    // The run follows the download's end, so XQ may still be on its way when RunJob returns and
    // has to be awaited.
    EXPECT_TRUE(Simulator().WaitForReceived("XQ\r"));
}

TEST_F(EditorTransferNetnsTest, AnEmptyControllerHasNoProgramToUploadOrRun)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    const int documents = editor->Tabs()->count();
    ASSERT_TRUE(RunJob(editor, "actionUploadProgram"));
    EXPECT_TRUE(Shows(editor, L1("No program stored in controller")))
        << Output(editor).join(L1("|")).toStdString();
    // An upload that finds no program must not leave an empty document behind.
    EXPECT_EQ(editor->Tabs()->count(), documents);

    // With every document closed there is nothing to download, and nothing is sent.
    for (const CVxrInfo& info : editor->Manager()->ListFiles(false))
        editor->Manager()->CloseDocument(info, true);
    Simulator().ClearTranscript();
    // Triggered directly, since no transfer starts. The message is read straight afterwards, so
    // the action has to write it before trigger() returns.
    editor->Action("actionDownloadProgram")->trigger();
    EXPECT_EQ(Output(editor).last(), L1("No document to download"));
    EXPECT_TRUE(Simulator().Received().isEmpty()) << Simulator().Transcript().toStdString();

    // The controller holds no program, so the Output line carries the reason after the command's
    // name.
    editor->Action("actionExecuteProgram")->trigger();
    const QStringList output = Output(editor);
    EXPECT_TRUE(output.last().startsWith(L1("Execute Program: ")));
    EXPECT_TRUE(output.last().contains(L1("No program to execute"))) << output.last().toStdString();
}

TEST_F(EditorTransferNetnsTest, ExecuteAndStopReachTheController)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    // The program jumps back to its own label for ever, so it is still running when the stop
    // arrives.
    SetProgram(editor, L1("#LOOP\nJP #LOOP\nEN\n"));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    Simulator().ClearTranscript();
    // Both actions are triggered without a wait between them, so the test also covers that they
    // reach the controller in the order they were asked for.
    editor->Action("actionExecuteProgram")->trigger();
    editor->Action("actionStopProgram")->trigger();
    EXPECT_TRUE(Simulator().WaitForReceived("XQ\r"));
    EXPECT_TRUE(Simulator().WaitForReceived("ST\r"));
    // The two waits above have to come first: indexOf gives -1 for a missing text, and a missing
    // XQ would then pass as earlier than ST.
    EXPECT_LT(Simulator().Transcript().indexOf(L1("XQ")),
              Simulator().Transcript().indexOf(L1("ST")));
    EXPECT_EQ(Output(editor).last(), L1("Done"));
}

TEST_F(EditorTransferNetnsTest, AMovingAxisStopsTheDownload)
{
    ToolEditor* editor = Start({L1("--moving"), L1("B")});
    ASSERT_NE(editor, nullptr);
    SetProgram(editor, L1("#START\nEN\n"));
    // The test waits for the message and the enabled window instead of using RunJob, as the
    // download is turned down because of the moving axis.
    editor->Action("actionDownloadProgram")->trigger();
    EXPECT_TRUE(WaitUntil([&] {
        return Shows(editor, L1("Download not valid while Axis B is still moving")) &&
               editor->isEnabled();
    })) << Output(editor).join(L1("|")).toStdString();
    // However far the download got, each disable needs its enable, or the window would stay
    // locked. No pair at all is accepted too.
    EXPECT_EQ(m_enables.count(false), m_enables.count(true));
}

TEST_F(EditorTransferNetnsTest, UploadsAreNamedByTheFirstFreeNumber)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    SetProgram(editor, L1("#START\nEN\n"));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProgram"));
    // Edit0 is the empty document the window starts with: the uploads become Edit1, Edit2, and
    // Edit0 again once it has been closed.
    QStringList names;
    // Upload 0 finds Edit0 taken and becomes Edit1, upload 1 becomes Edit2. Edit0 is closed before
    // upload 2, so the lowest free number is 0 again, although Edit1 and Edit2 are still open.
    for (int upload = 0; upload < 3; ++upload) {
        if (upload == 2) editor->Manager()->CloseDocument(CVxrInfo::NewDocument(L1("Edit0")), true);
        ASSERT_TRUE(RunJob(editor, "actionUploadProgram"));
        names << editor->Manager()->CurrentInfo().fileName;
    }
    EXPECT_EQ(names, (QStringList{L1("Edit1"), L1("Edit2"), L1("Edit0")}));
    for (const CVxrInfo& info : editor->Manager()->ListFiles(false))
        editor->Manager()->CloseDocument(info, true);
}

TEST_F(EditorTransferNetnsTest, ArraysGoUpIntoAFileAndDownFromIt)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    // A gets three elements and B one, so that the columns of the uploaded table differ in length.
    for (const char* command : {"DM A[3],B[1]\r", "A[0]=1\r", "A[1]=2\r", "A[2]=3\r", "B[0]=5\r"})
        Ask(command);
    // The name is chosen without an extension; the Output line and the file on disk both show that
    // .csv is added.
    const QString upload = m_folder.filePath(L1("arrays"));
    Choose(upload);
    ASSERT_TRUE(RunJob(editor, "actionUploadArray"));
    EXPECT_EQ(Output(editor),
              (QStringList{L1("Uploading array data to ") + upload + L1(".csv"), L1("Done")}));
    QFile written(upload + L1(".csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Each array is a column. B has one element, so the second and third rows end with an empty
    // cell after the comma.
    EXPECT_EQ(written.readAll(), QByteArray("A,B\r\n1.0000,5.0000\r\n2.0000,\r\n3.0000,\r\n"));

    // The page is compared as a whole below, so the upload's lines have to go first.
    editor->Dock()->OutputBrowser()->clear();
    // The file holds two rows, while B has one element on the controller, so the download has to
    // give B a new size.
    const QString download = Write("bigger.csv", "A,B\r\n7,8\r\n6,9\r\n");
    Simulator().ClearTranscript();
    Choose(download);
    ASSERT_TRUE(RunJob(editor, "actionDownloadArray"));
    EXPECT_EQ(Output(editor),
              (QStringList{L1("Downloading array data from ") + download, L1("Done")}));
    // The old B is deallocated before it is dimensioned again with two elements.
    EXPECT_TRUE(Simulator().Received().contains("DA B[]\rDM B[2]\r"))
        << Simulator().Transcript().toStdString();
    // Elements 0 to 1 of B are the file's second column, 8 and 9.
    EXPECT_EQ(Ask("QU B[],0,1,1\r"), QByteArray("8.0000, 9.0000\r\n:"));

    // A file that would put a command into the controller: shown, nothing sent.
    editor->Dock()->OutputBrowser()->clear();
    const QString bad = Write("bad.csv", "A;MO\n1\n");
    Simulator().ClearTranscript();
    Choose(bad);
    // No job may start here, so the length of the whole list is kept: neither a disable nor an
    // enable may be added. RunJob would wait in vain.
    const int ends = m_enables.size();
    editor->Action("actionDownloadArray")->trigger();
    // The name is checked before anything is sent; the semicolon in it would end one command and
    // start another.
    EXPECT_EQ(Output(editor), (QStringList{L1("Downloading array data from ") + bad,
                                           L1("Array name is not valid: A;MO")}));
    EXPECT_TRUE(Simulator().Received().isEmpty()) << Simulator().Transcript().toStdString();
    EXPECT_EQ(m_enables.size(), ends);
}

TEST_F(EditorTransferNetnsTest, DownloadProjectBuildsTheTargetAndDownloadsIt)
{
    ToolEditor* editor = Start();
    ASSERT_NE(editor, nullptr);
    Write("first.vxr", "#START\r\nMG \"FIRST\"\r\n");
    Write("second.vxr", "MG \"SECOND\"\r\nEN\r\n");
    // The project names its files relative to its own folder, which is where Write puts them all.
    const QString project = Write(
        "demo.mcp",
        "[Build]\nTargetBinary=demo\n\n[Files]\n1\\File=first.vxr\n2\\File=second.vxr\nsize=2\n");
    editor->Explorer()->OpenProjects(project);
    // The action becomes available only once the project is open, and triggering a disabled action
    // does nothing.
    ASSERT_TRUE(WaitUntil([&] { return editor->Action("actionDownloadProject")->isEnabled(); }));
    ASSERT_TRUE(RunJob(editor, "actionDownloadProject"));
    EXPECT_EQ(Output(editor).last(), L1("Done")) << Output(editor).join(L1("|")).toStdString();
    // The target has no extension in the project, and the build writes it next to the project as
    // demo.vxo.
    EXPECT_TRUE(QFile::exists(m_folder.filePath(L1("demo.vxo"))));
    const QByteArray stored = StoredProgram();
    // The controller ends up with one program made of both source files.
    EXPECT_TRUE(stored.contains("MG \"FIRST\"") && stored.contains("MG \"SECOND\""))
        << stored.toStdString();
}

}  // namespace
