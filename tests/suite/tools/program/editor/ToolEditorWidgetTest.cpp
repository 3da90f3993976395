// The Editor window offscreen: what it builds, its enable rules, view state and closing, keys,
// the Output page, the per-window settings and the documents moved between two windows.

#include "suite/tools/program/editor/EditorWindowFixture.h"

#include "tools/program/editor/FrameSearch.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/TervoProtocol.h"
#include "data/TervoDataDir.h"
#include "framework/CToolEvent.h"
#include "language/helper/DialogVxrHelper.h"
#include "framework/ToolLink.h"
#include "settings/ProfileFolders.h"
#include "settings/SettingsAccess.h"
#include "settings/ToolSettings.h"

#include "support/suite/FakeTervoService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolBar>

namespace {

// Runs the whole editor window offscreen and checks it through its actions, tabs, docks and stored
// settings. Most tests use the shared window fixture; the enable rules add a fake service with a
// real client connection, and the move tests add a second window. Several effects arrive through
// the event loop, so those tests process events or wait for a condition before they check. Modal
// questions get their answers queued before the step that raises them. The array here names the
// actions that need a connected device, and the enable-rule test walks through it.
const char* const kDeviceActions[] = {"actionDownloadProgram", "actionUploadProgram",
                                      "actionDownloadArray",   "actionUploadArray",
                                      "actionExecuteProgram",  "actionStopProgram"};

using ToolEditorWidgetTest = EditorWindowFixture;

// The window has not been shown yet and holds no document, so there is nothing to copy, undo or
// save.
TEST_F(ToolEditorWidgetTest, ConstructionDisablesTheEditRelaysAndHidesTheSidePanels)
{
    for (const char* name : {"actionCopy", "actionCut", "actionRedo", "actionUndo", "actionSave"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_EQ(editor->CursorLabel()->text(), QStringLiteral("0:0"));
    EXPECT_TRUE(editor->Dock()->isHidden());
    EXPECT_TRUE(editor->Explorer()->isHidden());
    EXPECT_TRUE(editor->FindBar()->isHidden());
    auto* helperBar = editor->findChild<QToolBar*>(QStringLiteral("ToolBarCmdHelper"));
    ASSERT_NE(helperBar, nullptr);
    EXPECT_FALSE(helperBar->isHidden());
    // The bar carries one action for each helper group.
    EXPECT_EQ(helperBar->actions().size(), editor->HelperGroups().size());
    EXPECT_GT(editor->HelperGroups().size(), 1);
    EXPECT_EQ(editor->GetToolKind(), 1);
    EXPECT_EQ(editor->dockWidgetArea(editor->Dock()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(editor->centralWidget(), editor->Splitter());
    EXPECT_FALSE(Action("actionRedock")->isVisible());
    // The explorer's count reaches the window's rules.
    QSignalSpy count(editor->Explorer(), &FrameProject::FireProjectCountChanged);
    // One new project must send the signal exactly once and also bring up the explorer with its
    // action checked.
    editor->Explorer()->NewProject(Path(QStringLiteral("demo")));
    EXPECT_EQ(count.count(), 1);
    EXPECT_TRUE(Action("actionCloseProject")->isEnabled());
    EXPECT_TRUE(Action("actionProjectTab")->isChecked());
    EXPECT_FALSE(editor->Explorer()->isHidden());
}

TEST_F(ToolEditorWidgetTest, TheFirstShowMakesEditZeroAndEmptyingTheTabsDisablesTheFileActions)
{
    // The return value tells whether the change of view was carried out. It is false when the user
    // cancels, as a later test shows.
    EXPECT_TRUE(editor->SetViewState(CTervoTool::ViewShown));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Edit0")});
    const char* const fileActions[] = {"actionClose",     "actionCloseAll",   "actionSaveAs",
                                       "actionSaveAll",   "actionPrint",      "actionPaste",
                                       "actionSelectAll", "actionFindReplace"};
    for (const char* name : fileActions)
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(editor->FindBar()->isEnabled());
    // Edit0 is unmodified, so it closes without a question and leaves no tab.
    Action("actionClose")->trigger();
    EXPECT_EQ(editor->Tabs()->count(), 0);
    for (const char* name : fileActions)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_FALSE(editor->FindBar()->isEnabled());
    EXPECT_FALSE(Action("actionDownloadProgram")->isEnabled());
    // Hidden and shown again: a new document of the smallest free number.
    EXPECT_TRUE(editor->SetViewState(CTervoTool::ViewHidden));
    EXPECT_TRUE(editor->SetViewState(CTervoTool::ViewDocked));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Edit0")});
}

TEST_F(ToolEditorWidgetTest, TheRelaysOfTheCurrentDocumentDriveCopyCutUndoRedoAndSave)
{
    editor->SetViewState(CTervoTool::ViewShown);
    QTextEdit* text = Document(0)->TextEdit();
    // Typing through the text widget makes the document both undoable and modified, which switches
    // on Undo and Save.
    text->insertPlainText(QStringLiteral("EN"));
    EXPECT_TRUE(Action("actionUndo")->isEnabled());
    EXPECT_TRUE(Action("actionSave")->isEnabled());
    text->selectAll();
    EXPECT_TRUE(Action("actionCopy")->isEnabled());
    EXPECT_TRUE(Action("actionCut")->isEnabled());
    // Undoing the only edit gives Redo something to do.
    Action("actionUndo")->trigger();
    EXPECT_TRUE(Action("actionRedo")->isEnabled());
}

TEST_F(ToolEditorWidgetTest, HidingWithAModifiedDocumentAsksAndCancelKeepsTheWindow)
{
    editor->SetViewState(CTervoTool::ViewShown);
    Document(0)->TextEdit()->insertPlainText(QStringLiteral("EN"));
    // One answer serves one question, so the close event further down needs its own.
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    EXPECT_FALSE(editor->SetViewState(CTervoTool::ViewHidden));
    EXPECT_EQ(editor->GetViewState(), CTervoTool::ViewShown);
    ASSERT_EQ(answerer.Records().size(), 1);
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    // A close event starts out accepted, so finding it not accepted proves that the window turned
    // it down.
    QCloseEvent close;
    QApplication::sendEvent(editor.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(editor->GetViewState(), CTervoTool::ViewShown);
    // Two records in all: hiding and closing each asked exactly once.
    EXPECT_EQ(answerer.Records().size(), 2);
    EXPECT_EQ(editor->Tabs()->count(), 1);
}

TEST_F(ToolEditorWidgetTest, ShowingAgainReloadsTheFilesAndCatchesUpWithDeviceInformation)
{
    const QString path = Write(QStringLiteral("a.vxr"), "#A\r\nEN\r\n");
    editor->OpenFilePath(path);
    editor->SetViewState(CTervoTool::ViewShown);
    editor->SetViewState(CTervoTool::ViewHidden);
    // Changed on disk while the window is hidden, so only a reload at the next show can bring in
    // #B.
    Write(QStringLiteral("a.vxr"), "#B\r\nEN\r\n");

    ControllerInfo controller;
    controller.name = QStringLiteral("VXR4040");
    controller.codeSet = QStringLiteral("CS_MOTION");
    CommandNameSet names;
    names.Reload(controller.codeSet);
    // Without any names the comparison of counts below would prove nothing.
    ASSERT_FALSE(names.keywords.isEmpty());
    editor->SetDeviceInfo(controller, names);
    // Gives a delayed update time to run. Without this pause the empty names below could just mean
    // that it had not happened yet.
    RunEventsFor(300);
    EXPECT_TRUE(editor->ProgramNames().codeSet.isEmpty());  // hidden: nothing applied yet
    EXPECT_TRUE(editor->Helper()->Controller().name.isEmpty());

    editor->SetViewState(CTervoTool::ViewShown);
    // The file's CR LF appears as a plain line feed in the editor's text.
    EXPECT_EQ(Document(0)->GetText(), QStringLiteral("#B\nEN\n"));
    // The names arrive some time after the show, so the test waits for the code set to be filled.
    ASSERT_TRUE(WaitWithEvents([&] { return !editor->ProgramNames().codeSet.isEmpty(); }));
    const CommandNameSet& program = editor->ProgramNames();
    EXPECT_EQ(program.codeSet, controller.codeSet);
    // The command helper's ranges follow the same controller.
    EXPECT_EQ(editor->Helper()->Controller().name, controller.name);
    EXPECT_EQ(editor->Helper()->Controller().codeSet, controller.codeSet);
    // The program names must be exactly the embedded entries of the full set. The first loop
    // counts those entries; the second checks that each kept entry is embedded. Equal counts then
    // show that none was lost.
    int embedded = 0;
    for (const QList<CommandEntry>* list :
         {&names.keywords, &names.functions, &names.operators, &names.operands, &names.subroutines})
        for (const CommandEntry& entry : *list)
            embedded += entry.embedded ? 1 : 0;
    int kept = 0;
    for (const QList<CommandEntry>* list :
         {&program.keywords, &program.functions, &program.operators, &program.operands,
          &program.subroutines})
        for (const CommandEntry& entry : *list) {
            EXPECT_TRUE(entry.embedded) << entry.key.toStdString();
            ++kept;
        }
    EXPECT_EQ(kept, embedded);
}

// A command the completion recognises brings its shipped reference page into the dock's help
// browser, found in the common folder since no controller has a folder of its own.
TEST_F(ToolEditorWidgetTest, TypingAKnownCommandLoadsItsReferencePageIntoTheDock)
{
    editor->SetViewState(CTervoTool::ViewShown);
    ControllerInfo controller;
    controller.name = QStringLiteral("VXR4040");
    controller.codeSet = QStringLiteral("CS_MOTION");
    CommandNameSet names;
    names.Reload(controller.codeSet);
    editor->SetDeviceInfo(controller, names);
    // Typing has to wait for this, because the completion can only recognise commands once the
    // names are there.
    ASSERT_TRUE(WaitWithEvents([&] { return !editor->ProgramNames().codeSet.isEmpty(); }));
    Action("actionVXRAutoComplete")->setChecked(false);  // no pop-up to answer

    QTextEdit* text = Document(0)->TextEdit();
    // The letters are sent one by one as key presses, each carried in the event's text with key
    // code 0, so they take the typing path and not that of a programmatic insert.
    for (const QChar c : QStringLiteral("WT")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &key);
    }
    // The page follows the typing with a delay, so its file name is polled while events run.
    ASSERT_TRUE(WaitWithEvents([&] {
        return editor->Dock()->HelpBrowser()->source().fileName() == QStringLiteral("WT.html");
    }));
    EXPECT_EQ(editor->Dock()->HelpBrowser()->searchPaths(),
              QStringList{TervoDataDir() + QStringLiteral("/doc/comref")});
    EXPECT_TRUE(editor->Dock()->HelpBrowser()->toPlainText().contains(
        QStringLiteral("WT: Wait in milliseconds")));
}

// A command chosen from a helper group's menu fills the helper dialog and brings the same page.
TEST_F(ToolEditorWidgetTest, ACommandChosenFromAHelperGroupLoadsItsReferencePageIntoTheDock)
{
    editor->SetViewState(CTervoTool::ViewShown);
    QAction entry(QStringLiteral("AC - Acceleration"), nullptr);
    // The command is carried in the action's data; the text is only what the menu shows.
    entry.setData(QStringLiteral("AC"));
    editor->OnVxrHelpSelect(&entry);
    // No waiting here, unlike after typing: the page is loaded by the time the call returns.
    EXPECT_EQ(editor->Dock()->HelpBrowser()->source().fileName(), QStringLiteral("AC.html"));
    EXPECT_TRUE(
        editor->Dock()->HelpBrowser()->toPlainText().contains(QStringLiteral("AC: Acceleration")));
    EXPECT_TRUE(editor->Helper()->isVisible());
    // The selection opened the helper dialog, so it is closed again before the test ends.
    editor->Helper()->hide();
}

// ---- Enable rules ----

struct EnableCase {
    const char* name;
    int client;  // 0 none, 1 not connected, 2 connected
    bool transferRunning;
    int projects;
    bool document;
    // False only while a transfer runs. A missing connection leaves the window usable for editing.
    bool windowEnabled;
    // Covers the device actions other than actionDownloadProgram, which has its own column because
    // it needs a document as well.
    bool deviceActions;
    // Needs both a connection and a project.
    bool downloadProject;
    bool downloadProgram;
};

class EditorEnableTest : public EditorWindowFixture,
                         public ::testing::WithParamInterface<EnableCase>
{
protected:
    // Connects the client to the fake service over the loopback address. Information requests get
    // a prepared client description, other requests the service's default answer.
    void ConnectClient()
    {
        service.SetHandler([](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.2:23")));
            return FakeTervoService::DefaultAnswer(request);
        });
        // Has to be set before Connect, so that the client uses the fake service's event port.
        client.SetEventPortForTesting(service.EventPort());
        QString reply;
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), reply), 0);
    }
    // The window was given pointers to the client and the worker. Members of this class are
    // destroyed before those of the fixture that owns the window, so the window is destroyed here
    // first, while both still exist.
    void TearDown() override
    {
        editor.reset();
        client.Disconnect();
    }

    testsupport::FakeTervoService service;
    CTervoClient client;
    CProcCommand worker;
};

TEST_P(EditorEnableTest, TheActionsFollowTheConnectionTheProjectsAndTheDocuments)
{
    const EnableCase& c = GetParam();
    if (c.client == 2) ConnectClient();
    if (c.client > 0) {
        // As the container does: the client, then the page's status.
        editor->SetClient(&client, &worker);
        editor->SetConnectionInfo(editor->GetConnectionStatus());
    }
    // The project is added before the first show, and the show then creates the document Edit0
    // that most rows count on.
    if (c.projects > 0) editor->Explorer()->NewProject(Path(QStringLiteral("p.mcp")));
    editor->SetViewState(CTervoTool::ViewShown);
    // Edit0 is unmodified, so closing everything raises no question.
    if (!c.document) editor->Manager()->OnCloseAllFiles();
    // The client's signal is sent by hand in place of a real transfer; false asks for the commands
    // to be blocked.
    if (c.transferRunning) emit client.FireRequestEnableCmd(false);
    // Lets queued signals reach the window before the checks.
    QApplication::processEvents();
    EXPECT_EQ(editor->isEnabled(), c.windowEnabled);
    for (const char* name : kDeviceActions)
        if (QByteArray(name) != "actionDownloadProgram") {
            EXPECT_EQ(Action(name)->isEnabled(), c.deviceActions) << name;
        }
    EXPECT_EQ(Action("actionDownloadProject")->isEnabled(), c.downloadProject);
    EXPECT_EQ(Action("actionDownloadProgram")->isEnabled(), c.downloadProgram);
    EXPECT_EQ(Action("actionCloseProject")->isEnabled(), c.projects > 0);
    EXPECT_EQ(Action("actionProjectProperty")->isEnabled(), c.projects > 0);
    EXPECT_EQ(Action("actionClose")->isEnabled(), c.document);
    // New and Open work without a connection.
    EXPECT_TRUE(Action("actionNewVxr")->isEnabled());
    EXPECT_TRUE(Action("actionOpenVxr")->isEnabled());
    // The opposite signal must lift the block, so that the window does not stay disabled after a
    // transfer.
    if (c.transferRunning) {
        emit client.FireRequestEnableCmd(true);
        QApplication::processEvents();
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_TRUE(Action("actionUploadProgram")->isEnabled());
    }
}

// In TransferRunning the window is disabled while its actions still count as enabled, because an
// action's own flag does not follow the window's. ConnectedNoDocument differs from
// ConnectedOneProject only in the missing document, and only the program download goes off with
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorEnableTest,
    ::testing::Values(EnableCase{"NoClient", 0, false, 1, true, true, false, false, false},
                      EnableCase{"NotConnected", 1, false, 1, true, true, false, false, false},
                      EnableCase{"ConnectedNoProject", 2, false, 0, true, true, true, false, true},
                      EnableCase{"ConnectedOneProject", 2, false, 1, true, true, true, true, true},
                      EnableCase{"ConnectedNoDocument", 2, false, 1, false, true, true, true,
                                 false},
                      EnableCase{"TransferRunning", 2, true, 1, true, false, true, true, true}),
    [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

// ---- Keys and small operations ----

TEST_F(ToolEditorWidgetTest, CtrlTabWalksTheTabsBothWaysAndWraps)
{
    struct Walk {
        int documents;
        int key;
        // The tab index expected after each key press in turn, starting from tab 0.
        QList<int> visited;
    };
    // Three tabs walked forward from 0 give 1, 2 and back to 0; walked backward the first step
    // wraps to 2. A single tab stays at 0, and without tabs the index stays at -1.
    const Walk walks[] = {{3, Qt::Key_Tab, {1, 2, 0}}, {3, Qt::Key_Backtab, {2, 1, 0}},
                          {2, Qt::Key_Tab, {1, 0, 1}}, {1, Qt::Key_Tab, {0, 0}},
                          {1, Qt::Key_Backtab, {0}},   {0, Qt::Key_Tab, {-1}}};
    for (const Walk& walk : walks) {
        // Clears the tabs of the previous walk without asking.
        editor->Manager()->OnCloseAllFilesDiscard();
        for (int i = 0; i < walk.documents; ++i)
            Action("actionNewVxr")->trigger();
        // Creating documents may move the current tab, so each walk is put back to the first one.
        editor->Tabs()->setCurrentIndex(walk.documents > 0 ? 0 : -1);
        for (int expected : walk.visited) {
            // Qt reports Shift+Tab as its own key, Key_Backtab, so Shift goes with it as it would
            // from a keyboard.
            const Qt::KeyboardModifiers modifiers = walk.key == Qt::Key_Backtab
                                                        ? (Qt::ControlModifier | Qt::ShiftModifier)
                                                        : Qt::ControlModifier;
            QKeyEvent key(QEvent::KeyPress, walk.key, modifiers);
            QApplication::sendEvent(editor.get(), &key);
            // The window takes the key even when there is no tab to change to.
            EXPECT_TRUE(key.isAccepted());
            EXPECT_EQ(editor->Tabs()->currentIndex(), expected)
                << walk.documents << " documents, key " << walk.key;
        }
    }
}

TEST_F(ToolEditorWidgetTest, TheOutputPageShowsItselfOnlyWhenAsked)
{
    // isVisible is true only if the parents are shown too, so the window has to be on screen for
    // these checks.
    editor->show();
    // The line is still added to the page, as the list below shows; false only keeps the dock from
    // opening.
    editor->OnOutputErrorMessage(QStringLiteral("quiet"), false);
    EXPECT_FALSE(editor->Dock()->isVisible());
    EXPECT_FALSE(Action("actionVXRHelpWindow")->isChecked());
    editor->OnOutputErrorMessage(QStringLiteral("loud"), true);
    EXPECT_TRUE(editor->Dock()->isVisible());
    EXPECT_TRUE(Action("actionVXRHelpWindow")->isChecked());
    EXPECT_EQ(OutputLines(), (QStringList{QStringLiteral("quiet"), QStringLiteral("loud")}));
    // The dock's own close button turns the action off.
    editor->Dock()->close();
    EXPECT_FALSE(Action("actionVXRHelpWindow")->isChecked());
    EXPECT_FALSE(editor->Dock()->isVisible());
    // Left out, the second argument means that the page shows itself.
    editor->OnOutputErrorMessage(QStringLiteral("again"));
    EXPECT_TRUE(editor->Dock()->isVisible());
}

TEST_F(ToolEditorWidgetTest, PreferencesAskForTheEditorsPageAndFloatingShowsRedock)
{
    QSignalSpy page(editor.get(), &CTervoTool::FireRequestPropertyWindow);
    // The window does not open the preferences itself. It sends a signal whose first argument is
    // the page number, 5 for this tool.
    Action("actionPreferences")->trigger();
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toInt(), 5);
    editor->SetFloating(true);
    EXPECT_TRUE(Action("actionRedock")->isVisible());
    editor->SetFloating(false);
    EXPECT_FALSE(Action("actionRedock")->isVisible());
}

TEST_F(ToolEditorWidgetTest, OpenAsksForFilesAndRemembersTheFolder)
{
    const QString a = Write(QStringLiteral("a.vxr"), "A\r\n");
    const QString b = Write(QStringLiteral("b.vxr"), "B\r\n");
    // Queued before the trigger, since the file dialog blocks until it is answered.
    AnswerFileDialog({a, b});
    Action("actionOpenVxr")->trigger();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("a.vxr"), QStringLiteral("b.vxr")}));
    // Of several chosen files the last one opened is remembered.
    EXPECT_EQ(LastProgram(Profile()), b);
    // An empty choice stands for a cancelled dialog: no tab is added, although the dialog is
    // recorded.
    AnswerFileDialog({});
    Action("actionOpenVxr")->trigger();
    EXPECT_EQ(editor->Tabs()->count(), 2);
    ASSERT_EQ(answerer.Records().size(), 2);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Open VXR File"));
}

// ---- Settings ----

TEST_F(ToolEditorWidgetTest, WrittenSettingsReadBackTheSameWindow)
{
    const QString first = Write(QStringLiteral("one/first.mcp"), QByteArray());
    const QString second = Write(QStringLiteral("two/second.mcp"), QByteArray());
    editor->Explorer()->OpenProjects(first);
    editor->Explorer()->OpenProjects(second);
    // Sets the active project explicitly, so the value read back later has a known source.
    editor->Explorer()->SetActiveProjectByPath(second);
    const QString a = Write(QStringLiteral("a.vxr"), "A\r\n");
    const QString b = Write(QStringLiteral("b.vxr"), "B\r\n");
    // Opened before a.vxr, with the project title "second". Both the order and the title must
    // survive the round trip.
    editor->Manager()->OpenDocument(CVxrInfo(b, QStringLiteral("second")));
    editor->Manager()->OpenDocument(CVxrInfo(a, QString()));
    Action("actionNewVxr")->trigger();  // never saved: left out
    // The new document took the front. Going back to b gives the current file a path that can be
    // stored.
    editor->Manager()->ActivateFile(b);
    // Both options are set against their defaults, so reading them back cannot succeed by chance.
    Action("actionVXRAutoComplete")->setChecked(false);
    Action("actionVXRHelpWindow")->setChecked(true);

    const QList<ConnectionEntry> entries{ConnectionEntry(), ConnectionEntry()};
    // The window index counts from 0 but the stored groups count from 1, so index 1 is found under
    // Windows/2.
    editor->SaveWindowSettings(Profile(), 1, entries, true);
    {
        // The inner block ends this settings object before the second window reads the same
        // profile.
        SettingsAccess settings;
        settings.beginGroup(Profile() + QStringLiteral("/Editor/Windows/2"));
        QStringList keys = settings.childKeys();
        // Sorted because the order in which the keys are returned is not relied on; the expected
        // names are in alphabetical order.
        keys.sort();
        EXPECT_EQ(keys, Strings({"AutoComplete", "CurrentEditorFile", "CurrentProjectFile",
                                 "Output", "Project", "SpliterGeometry", "SpliterState", "VxrHelp",
                                 "WindowGeometry", "WindowState"}));
        // Three documents are open, but only the two with files are stored.
        EXPECT_EQ(settings.value(QStringLiteral("EditorList/size")).toInt(), 2);
        EXPECT_EQ(settings.value(QStringLiteral("EditorList/1/EditorFile")).toString(), b);
        EXPECT_EQ(settings.value(QStringLiteral("EditorList/1/ProjFile")).toString(),
                  QStringLiteral("second"));
        EXPECT_EQ(settings.value(QStringLiteral("ProjectList/2/ProjFile")).toString(), second);
        EXPECT_EQ(settings.value(QStringLiteral("CurrentProjectFile")).toString(), second);
        EXPECT_EQ(settings.value(QStringLiteral("CurrentEditorFile")).toString(), b);
        // A missing value reads as 0. The sizes belong to the two lists below this group, not to
        // the window's group itself.
        EXPECT_EQ(settings.value(QStringLiteral("size")).toInt(), 0);
    }

    // A fresh window starts with the defaults, so whatever matches below must have come from the
    // settings.
    auto other = std::make_unique<ToolEditor>();
    other->SetViewState(CTervoTool::ViewHidden);
    other->RestoreWindowSettings(Profile(), 1, entries, true);
    EXPECT_EQ(other->Explorer()->ProjectFiles().size(), 2);
    EXPECT_EQ(other->Explorer()->ActiveProjectPath(), second);
    QStringList tabs;
    // File name and title are joined with a bar, which checks both and their order in one
    // comparison; a.vxr has an empty title.
    for (const CVxrInfo& info : other->Manager()->ListFiles(false))
        tabs << info.fileName + QLatin1Char('|') + info.title;
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("b.vxr|second"), QStringLiteral("a.vxr|")}));
    EXPECT_EQ(other->Manager()->CurrentInfo().FullPath(), b);
    EXPECT_FALSE(other->Action("actionVXRAutoComplete")->isChecked());
    EXPECT_TRUE(other->Action("actionVXRHelpWindow")->isChecked());
    EXPECT_TRUE(other->Action("actionVXRHelper")->isChecked());
    EXPECT_TRUE(other->Action("actionProjectTab")->isChecked());
}

TEST_F(ToolEditorWidgetTest, AWindowNeverWrittenKeepsItsViewAndOpensOneNewDocument)
{
    // Turned off beforehand, so a restore that wrongly applied defaults would turn it on again.
    Action("actionVXRHelper")->setChecked(false);
    // Nothing was ever stored for index 3, so there are no values to apply and no files to open.
    editor->RestoreWindowSettings(Profile(), 3, {}, true);
    EXPECT_FALSE(Action("actionVXRHelper")->isChecked());
    EXPECT_TRUE(Action("actionVXRAutoComplete")->isChecked());
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Edit0")});
    EXPECT_TRUE(editor->Explorer()->ProjectFiles().isEmpty());
}

TEST_F(ToolEditorWidgetTest, ANewWindowTakesTheHelperOptionsOfThePreferences)
{
    // Loaded, changed and written back, so the other preferences keep their values.
    ToolSettings preferences = LoadToolSettings(Profile());
    preferences.EnableAutoComplete = 0;
    preferences.EnableVxrHelper = 0;
    SaveToolSettings(Profile(), preferences);
    // The last argument is false: the window is new, and its helper options come from the
    // preferences and not from a stored window.
    editor->RestoreWindowSettings(Profile(), 0, {}, false);
    EXPECT_FALSE(Action("actionVXRAutoComplete")->isChecked());
    EXPECT_FALSE(Action("actionVXRHelper")->isChecked());
    auto* helperBar = editor->findChild<QToolBar*>(QStringLiteral("ToolBarCmdHelper"));
    EXPECT_TRUE(helperBar->isHidden());
    // Applying the options later reaches both the checked actions and the helper bar.
    editor->ApplyHelperOptions(true, true);
    EXPECT_TRUE(Action("actionVXRAutoComplete")->isChecked());
    EXPECT_FALSE(helperBar->isHidden());
}

// ---- Documents moved between two windows ----

class DocumentMoveBetweenWindowsTest : public EditorWindowFixture
{
protected:
    // Prepares two shown windows with the numbers 1 and 2. The target gets its number through its
    // connection status, and the first window learns of both through the window order, which is
    // where its possible destinations come from.
    DocumentMoveBetweenWindowsTest()
    {
        target = std::make_unique<ToolEditor>();
        target->SetViewState(CTervoTool::ViewHidden);
        target->RestoreWindowSettings(Profile(), 0, {}, false);
        ConnectionStatus status;
        status.window = 2;
        status.display = QStringLiteral("Second");
        target->SetConnectionInfo(status);
        target->SetViewState(CTervoTool::ViewShown);
        ConnectionStatus own;
        own.window = 1;
        own.display = QStringLiteral("First");
        editor->SetWindowOrder({own, status});
        editor->SetViewState(CTervoTool::ViewShown);
        // Installed on the application object, because that is where a move posts its event.
        qApp->installEventFilter(&catcher);
    }
    // The catcher is a member, so it is taken off the application before it is destroyed.
    ~DocumentMoveBetweenWindowsTest() override { qApp->removeEventFilter(&catcher); }

    // Moves the current document of the first window; the posted event goes to the second
    // window as the launcher and the container would deliver it.
    bool Move()
    {
        const int index = editor->Tabs()->currentIndex();
        // The tab's move text says which document goes, and 2 is the number of the target window.
        const bool moved = editor->MoveDocument(editor->Tabs()->MoveText(index), 2);
        // Delivers the posted event, and with it the filter's chance to record it. Without this
        // the loop below would find nothing.
        QApplication::processEvents();
        for (const QString& module : catcher.modules)
            target->OnToolEvent(kToolEventMoveDocument, module);
        // Emptied so that a second move in the same test does not deliver the first document
        // again.
        catcher.modules.clear();
        return moved;
    }

    struct Catcher : QObject {
        QStringList modules;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The event is deleted once it is delivered, so its text is kept here and not a
            // pointer to it.
            if (watched == qApp && event->type() == kToolEventMoveDocument)
                modules << static_cast<CToolEvent*>(event)->Module();
            // The filter only listens; the event continues on its way.
            return false;
        }
    } catcher;
    std::unique_ptr<ToolEditor> target;
};

TEST_F(DocumentMoveBetweenWindowsTest, AnEditedSavedFileArrivesModifiedAndTheDiskKeepsItsText)
{
    const QString path = Write(QStringLiteral("a.vxr"), "EN\r\n");
    editor->OpenFilePath(path);
    // The cursor stands at the start of the opened file, so the new line goes before EN. The
    // characters <, > and & would break the XML it travels in if they were not escaped.
    Document(editor->Tabs()->currentIndex())
        ->TextEdit()
        ->insertPlainText(QStringLiteral("' a < b > c & d\n"));
    ASSERT_TRUE(Move());
    // The moved tab is gone from the first window, leaving the document made at its first show.
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Edit0")});
    const int arrived = target->Manager()->IndexOf(CVxrInfo(path, QString()));
    ASSERT_GE(arrived, 0);
    // The star marks it as modified, so the unsaved state travels with the text.
    EXPECT_EQ(target->Tabs()->tabText(arrived), QStringLiteral("a.vxr*"));
    EXPECT_EQ(target->Manager()->Document(arrived)->GetText(),
              QStringLiteral("' a < b > c & d\nEN\n"));
    // The edit went with the event and not through the file, so the disk still holds the old text.
    EXPECT_EQ(Bytes(path), QByteArray("EN\r\n"));
}

TEST_F(DocumentMoveBetweenWindowsTest, ANewDocumentTakesTheNextFreeNameThere)
{
    Document(0)->TextEdit()->insertPlainText(QStringLiteral("MG \"hi\""));
    ASSERT_TRUE(Move());
    EXPECT_EQ(editor->Tabs()->count(), 0);
    EXPECT_EQ(target->Tabs()->count(), 2);
    // The target already has an Edit0 from its own first show, so the arriving document becomes
    // Edit1 there.
    EXPECT_EQ(target->Manager()->Document(1)->GetInfo().fileName, QStringLiteral("Edit1"));
    EXPECT_EQ(target->Manager()->Document(1)->GetText(), QStringLiteral("MG \"hi\""));
}

TEST_F(DocumentMoveBetweenWindowsTest, ATextThatCannotTravelStaysWithAMessage)
{
    // Blanks only (XML readers drop them) and a character XML cannot carry.
    for (const QString& text : {QStringLiteral("  \n  "), QStringLiteral("x=1") + QChar(0xFFFF)}) {
        // Each round starts with no documents, so the new one is called Edit0 again, the name
        // expected in the message.
        editor->Manager()->OnCloseAllFilesDiscard();
        editor->Dock()->OutputBrowser()->clear();
        Action("actionNewVxr")->trigger();
        Document(0)->TextEdit()->insertPlainText(text);
        const int before = target->Tabs()->count();
        // A refused move must leave both windows as they were: the text stays here and the target
        // gains no tab.
        EXPECT_FALSE(Move());
        EXPECT_EQ(editor->Tabs()->count(), 1);
        EXPECT_EQ(Document(0)->GetText(), text);
        EXPECT_EQ(target->Tabs()->count(), before);
        EXPECT_EQ(OutputLines(), Strings({"Unable to move Edit0 to another window"}));
        EXPECT_TRUE(editor->Dock()->isVisibleTo(editor.get()));
    }
}

TEST_F(DocumentMoveBetweenWindowsTest, TheMenuListsOnlyTheOtherWindows)
{
    QObject owner;
    QList<QAction*> actions = editor->MoveMenuActions(&owner);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->text(), QStringLiteral("Second"));
    // The action carries the window number, the same value that MoveDocument takes as its
    // destination.
    EXPECT_EQ(actions.first()->data().toInt(), 2);
    ConnectionStatus own;
    own.window = 1;
    // Once its own window is the only one in the order, there is nowhere left to move to.
    editor->SetWindowOrder({own});
    EXPECT_TRUE(editor->MoveMenuActions(&owner).isEmpty());
    // An event for another window is not this one's.
    const int before = target->Tabs()->count();
    QString module = editor->Tabs()->MoveText(0);
    // Addresses the document to window 7. The target is window 2, so it must ignore the event and
    // its tab count must not change.
    AppendToolLink(module, 1, 1, 1, 7);
    target->OnToolEvent(kToolEventMoveDocument, module);
    EXPECT_EQ(target->Tabs()->count(), before);
}

}  // namespace
