/*
 * Runs the Editor page: it joins the project explorer, the search bar, the document tabs and the
 * output dock, and sends programs and arrays to and from the controller. Menu actions and widget
 * signals go to the document manager or the explorer, and their answers return through the
 * connections made in Wire. A transfer is started on the page's worker after BeginJob has
 * connected a done slot, and it ends in OnAsyncOpEnd, also when the start fails. Files reach the
 * page by dialog, drop, restored settings or a move from another window. BuildProject joins the
 * active project's members into one target file for download.
 */
#include "tools/program/editor/ToolEditor.h"

#include "ui_ToolEditor.h"

#include "tools/program/common/ArrayTablePreparation.h"
#include "tools/program/common/AsyncTransfer.h"
#include "tools/program/common/CompressorSetup.h"
#include "tools/program/common/HelperGroupMenus.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DockInformation.h"
#include "tools/program/editor/DocumentMoveText.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/FrameProject.h"
#include "tools/program/editor/FrameSearch.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/transfer/CProcCommand.h"
#include "data/commands/HelpRequestText.h"
#include "framework/CHelpLauncher.h"
#include "framework/CToolEvent.h"
#include "framework/ToolKind.h"
#include "framework/ToolLink.h"
#include "language/helper/DialogVxrHelper.h"
#include "settings/ProfileFolders.h"
#include "settings/SettingsAccess.h"
#include "settings/ToolSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

const QString kSettingsTool = QStringLiteral("Editor");
const QString kHelpTopic = QStringLiteral("MENU:EDITOR");
const QString kProjectExtension = QStringLiteral(".mcp");
const QString kProgramExtension = QStringLiteral(".vxr");
const QString kTargetExtension = QStringLiteral(".vxo");
const QString kArrayExtension = QStringLiteral(".csv");
const QString kPleaseConnect = QStringLiteral("Please connect to a controller and try again.");
const QString kCommunicationDisabled = QStringLiteral("Communication to device is disabled");
// A download that went well starts the program this long after "Done", when asked to.
const int kRunAfterDownloadMs = 200;
const QByteArray kCompressionMarker = QByteArrayLiteral("REM DISABLE COMPRESSION");

// Handed to HelperGroupMenus::Rebuild as a plain function, so that the helper menus follow the
// same flag as EmbeddedOf.
bool EmbeddedFlag(const CommandEntry& entry)
{
    return entry.embedded;
}

QList<CommandEntry> EmbeddedOf(const QList<CommandEntry>& entries)
{
    QList<CommandEntry> embedded;
    for (const CommandEntry& entry : entries)
        if (entry.embedded) embedded.append(entry);
    return embedded;
}

// The "fileIndex" element of a document-move text: its number, 0 when it is not one, -1 when
// the element is missing.
int MovedFileIndex(const QString& text)
{
    QXmlStreamReader reader(text);
    // readNextStartElement() also returns false at an end tag, so atEnd() decides when the search
    // is over. That way elements nested at any depth are reached, and the start element test skips
    // the stops in between.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("fileIndex"))
            return reader.readElementText().trimmed().toInt();
        // Malformed text ends the search like a missing element, with -1.
        if (reader.hasError()) break;
    }
    return -1;
}

// Line feeds as the CR LF pairs that program files keep.
QByteArray WithCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

}  // namespace

// The order of the steps matters. BuildLayout creates the tabs that the manager is built on, and
// Wire needs the manager, the explorer, the search bar and the helper to exist. The enable rules
// come last, so that what they change on the actions travels through the finished connections.
ToolEditor::ToolEditor(QWidget* parent)
    : CReloadingTool(parent), m_ui(std::make_unique<Ui::ToolEditor>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/Main_Editor.png")));
    for (QAction* action :
         {m_ui->actionCopy, m_ui->actionCut, m_ui->actionRedo, m_ui->actionUndo, m_ui->actionSave})
        action->setEnabled(false);

    // Created without a parent; addDockWidget in BuildLayout makes it part of this window.
    m_dock = new DockInformation();
    m_helper = new DialogVxrHelper(this);
    m_progress = new QProgressBar(this);
    m_cursorLabel = new QLabel(QStringLiteral("0:0"), this);
    statusBar()->addWidget(m_progress, 100);
    statusBar()->addPermanentWidget(m_cursorLabel, 0);
    m_helper->hide();
    m_progress->hide();
    m_transfer = std::make_unique<AsyncTransfer>();

    BuildLayout();
    m_manager = std::make_unique<CEditorManager>(m_tabs);
    m_manager->SetProfile(m_settingsGroup);
    m_explorer->SetProfile(m_settingsGroup);
    m_groups = HelperGroupMenus::CreateGroups(m_ui->ToolBarCmdHelper);

    // The toggled signals report changes alone, so the first visibility is copied from the actions
    // by hand.
    m_dock->setVisible(m_ui->actionVXRHelpWindow->isChecked());
    m_explorer->setVisible(m_ui->actionProjectTab->isChecked());
    m_ui->ToolBarCmdHelper->setVisible(m_ui->actionVXRHelper->isChecked());
    m_search->hide();

    Wire();
    m_dock->installEventFilter(this);
    // Just zero or more than zero counts here, so 1 stands for any number of open projects.
    OnProjectCountChanged(HasActiveProject() ? 1 : 0);
    OnEditorCountChanged(m_tabs->currentIndex());
    SetFloating(false);
    UpdateEnableState();
}

// The filters and connections are taken off while everything they refer to still exists. The
// manager then goes before the tabs it works on, which are child widgets and live until the base
// class destroys them.
ToolEditor::~ToolEditor()
{
    m_dock->removeEventFilter(this);
    for (int i = 0; i < m_tabs->count(); ++i)
        if (FrameEditor* document = m_manager->Document(i))
            document->TextEdit()->viewport()->removeEventFilter(this);
    Unwire();
    m_manager.reset();
}

void ToolEditor::BuildLayout()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_explorer = new FrameProject(m_splitter);
    auto* column = new QWidget(m_splitter);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_search = new FrameSearch(column);
    m_tabs = new CEditorTabWidget(column);
    layout->addWidget(m_search, 0);
    layout->addWidget(m_tabs, 100);
    // Fixes the order on which the indexes below depend: the explorer is 0 and the column with the
    // search bar and tabs is 1.
    m_splitter->addWidget(m_explorer);
    m_splitter->addWidget(column);
    // Dragging the splitter cannot shrink either side to nothing, so the explorer disappears
    // through its action and not by accident.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // Extra width is shared about 10 to 100, so most of it goes to the documents.
    m_splitter->setStretchFactor(0, 10);
    m_splitter->setStretchFactor(1, 100);
    setCentralWidget(m_splitter);
    addDockWidget(Qt::BottomDockWidgetArea, m_dock, Qt::Horizontal);
}

// Connections that involve the manager, or that would reach this object while it is being
// destroyed, need a counterpart in Unwire.
void ToolEditor::Wire()
{
    CEditorManager* manager = m_manager.get();
    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    connect(manager, &CEditorManager::FireCopyAble, m_ui->actionCopy, &QAction::setEnabled);
    connect(manager, &CEditorManager::FireCopyAble, m_ui->actionCut, &QAction::setEnabled);
    connect(manager, &CEditorManager::FireRedoAble, m_ui->actionRedo, &QAction::setEnabled);
    connect(manager, &CEditorManager::FireUndoAble, m_ui->actionUndo, &QAction::setEnabled);
    connect(manager, &CEditorManager::FireModified, m_ui->actionSave, &QAction::setEnabled);
    connect(manager, &CEditorManager::FireErrorMessage, this,
            qOverload<QString, bool>(&ToolEditor::OnOutputErrorMessage));
    connect(m_tabs, &QTabWidget::currentChanged, this, &ToolEditor::OnEditorCountChanged);
    connect(m_ui->ToolBarCmdHelper, &QToolBar::actionTriggered, this, &ToolEditor::OnVxrHelpMenu);
    connect(m_ui->actionVXRAutoComplete, &QAction::toggled, manager,
            &CEditorManager::OnVxrPopHelpEnable);
    connect(m_ui->actionVXRHelper, &QAction::toggled, m_ui->ToolBarCmdHelper, &QWidget::setVisible);
    // This pair runs both ways: the action shows or hides the explorer, and the explorer reports
    // its visibility back. It does not circle, because setChecked with the present value emits no
    // toggled signal.
    connect(m_ui->actionProjectTab, &QAction::toggled, m_explorer, &QWidget::setVisible);
    connect(m_explorer, &FrameProject::FireVisibilityChanged, m_ui->actionProjectTab,
            &QAction::setChecked);
    connect(m_ui->actionVXRHelpWindow, &QAction::toggled, m_dock, &QWidget::setVisible);
    connect(m_explorer, &FrameProject::FireOpenFile, manager, &CEditorManager::OnOpenFile);
    connect(m_explorer, &FrameProject::FireWriteFailed, this,
            qOverload<QString>(&ToolEditor::OnOutputErrorMessage));
    connect(m_explorer, &FrameProject::FireProjectCountChanged, this,
            &ToolEditor::OnProjectCountChanged);
    // A find makes a round trip: the manager asks the bar, the bar adds its text and options and
    // emits FireFind, and the manager's OnFind does the search. Replace comes back the same way
    // through FireReplace.
    connect(manager, &CEditorManager::FireShowFindReplace, m_search,
            qOverload<const QString&>(&FrameSearch::OnShowSearch));
    connect(manager, &CEditorManager::FireShowReplace, m_search,
            qOverload<const QString&>(&FrameSearch::OnShowReplace));
    connect(m_search, &FrameSearch::FireReplace, manager, &CEditorManager::OnReplace);
    connect(manager, &CEditorManager::FireFindNext, m_search,
            qOverload<const QString&>(&FrameSearch::OnFindNext));
    connect(manager, &CEditorManager::FireFindPrev, m_search,
            qOverload<const QString&>(&FrameSearch::OnFindPrev));
    connect(m_search, &FrameSearch::FireFind, manager, &CEditorManager::OnFind);
    connect(m_search, &FrameSearch::FireClose, manager, &CEditorManager::OnCurrentFocus);
    connect(manager, &CEditorManager::FireCursorMoved, this, &ToolEditor::OnCursorMoved);
    // Help for a command goes two ways, to the dock as a page and to OnHelpLoadCmd, which passes
    // the key on for automatic help.
    connect(manager, &CEditorManager::FireLoadHelp, m_dock, &DockInformation::OnLoadHelp);
    connect(manager, &CEditorManager::FireLoadHelp, this, &ToolEditor::OnHelpLoadCmd);
    connect(manager, &CEditorManager::FireTabRClick, this, &ToolEditor::OnFileTabRClick);
    connect(m_helper, &DialogVxrHelper::FireInsertVxr, manager,
            &CEditorManager::OnCurrentInsertVxr);
    connect(m_helper, &DialogVxrHelper::FireInsertFunction, manager,
            &CEditorManager::OnCurrentInsertVxrRoutine);
}

// Cuts the signals between the manager and the widgets before either side is destroyed, so that
// closing documents during destruction cannot call into a half-destroyed window.
void ToolEditor::Unwire()
{
    disconnect(m_manager.get(), nullptr, this, nullptr);
    disconnect(m_manager.get(), nullptr, m_search, nullptr);
    disconnect(m_manager.get(), nullptr, m_dock, nullptr);
    for (QAction* action :
         {m_ui->actionCopy, m_ui->actionCut, m_ui->actionRedo, m_ui->actionUndo, m_ui->actionSave})
        disconnect(m_manager.get(), nullptr, action, nullptr);
    disconnect(m_tabs, nullptr, this, nullptr);
    // Null for signal, receiver and slot drops whatever is connected to the explorer's signals,
    // including connections made outside Wire.
    disconnect(m_explorer, nullptr, nullptr, nullptr);
    disconnect(m_search, nullptr, m_manager.get(), nullptr);
    disconnect(m_helper, nullptr, m_manager.get(), nullptr);
    disconnect(m_ui->ToolBarCmdHelper, nullptr, this, nullptr);
    for (QAction* action : {m_ui->actionVXRAutoComplete, m_ui->actionVXRHelper,
                            m_ui->actionProjectTab, m_ui->actionVXRHelpWindow})
        disconnect(action, &QAction::toggled, nullptr, nullptr);
}

QAction* ToolEditor::Action(const char* objectName) const
{
    // Finds an action by its object name; the result is null when there is none of that name.
    return findChild<QAction*>(QLatin1String(objectName));
}

// ---- Client and enable rules ----

void ToolEditor::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // The base takes the client and worker first, so that IsCmdEnabled() below answers for the new
    // pair.
    CReloadingTool::SetClient(client, worker);
    const bool usable = IsCmdEnabled();
    m_ui->actionDownloadProject->setEnabled(usable);
    for (QAction* action :
         {m_ui->actionDownloadProgram, m_ui->actionUploadProgram, m_ui->actionDownloadArray,
          m_ui->actionUploadArray, m_ui->actionExecuteProgram, m_ui->actionStopProgram})
        action->setEnabled(usable);
}

void ToolEditor::SetConnectionInfo(ConnectionStatus status)
{
    // The base stores the new status before IsClientConnected() is asked.
    CReloadingTool::SetConnectionInfo(status);
    SetConnected(IsClientConnected());
}

int ToolEditor::GetToolKind() const
{
    return ToolKindEditor;
}

void ToolEditor::UpdateEnableState()
{
    if (!m_cmdEnabled) {
        // A transfer holds the controller: nothing may start until it ends.
        setEnabled(false);
        return;
    }
    setEnabled(true);
    const bool usable = IsCmdEnabled();
    // The project download also needs an open project, so its state is worked out by
    // OnProjectCountChanged instead of being switched on with the others.
    if (usable) {
        OnProjectCountChanged(HasActiveProject() ? 1 : 0);
    } else {
        m_ui->actionDownloadProject->setEnabled(false);
    }
    for (QAction* action :
         {m_ui->actionDownloadProgram, m_ui->actionUploadProgram, m_ui->actionDownloadArray,
          m_ui->actionUploadArray, m_ui->actionExecuteProgram, m_ui->actionStopProgram})
        action->setEnabled(usable);
}

bool ToolEditor::HasActiveProject() const
{
    return !m_explorer->ActiveProjectFile().fileName.isEmpty();
}

// Besides enabling the project actions it checks or unchecks the project view action, which shows
// the explorer when there is a project and hides it when there is none.
void ToolEditor::OnProjectCountChanged(int count)
{
    const bool some = count > 0;
    m_ui->actionDownloadProject->setEnabled(some && IsCmdEnabled());
    m_ui->actionCloseProject->setEnabled(some);
    m_ui->actionCloseAllProjects->setEnabled(some);
    m_ui->actionProjectProperty->setEnabled(some);
    m_ui->actionProjectTab->setChecked(some);
}

// The index is that of the current tab, -1 when the last one has closed.
void ToolEditor::OnEditorCountChanged(int index)
{
    const bool some = index >= 0;
    for (QAction* action :
         {m_ui->actionClose, m_ui->actionCloseAll, m_ui->actionSaveAs, m_ui->actionSaveAll,
          m_ui->actionPrint, m_ui->actionPaste, m_ui->actionSelectAll, m_ui->actionFindReplace})
        action->setEnabled(some);
    m_search->setEnabled(some);
    // Needs both a document and a controller that accepts commands.
    m_ui->actionDownloadProgram->setEnabled(some && IsCmdEnabled());
    // A newly opened document becomes the current tab, so this is the point where its text area
    // gets the drop filter.
    WatchDocumentDrops();
}

// ---- View state and closing ----

bool ToolEditor::SetViewState(int state)
{
    // The previous state is read before the base changes it, as it decides both whether to ask
    // about unsaved text and whether the files are reloaded.
    const int previous = GetViewState();
    const bool seen = previous == ViewDocked || previous == ViewShown;
    // Hiding a visible page asks first. When AskSaveAll() returns false the state stays as it was,
    // and the caller learns of it by the false result.
    if (seen && state == ViewHidden && !m_manager->AskSaveAll()) return false;
    CReloadingTool::SetViewState(state);
    if ((state == ViewDocked || state == ViewShown) && previous == ViewHidden) {
        // Another window or program may have changed the files meanwhile.
        m_manager->OnReloadAllFiles();
        // The page does not come back empty: without tabs it starts a new document.
        if (m_tabs->count() == 0) OpenNewDocument();
    }
    return true;
}

void ToolEditor::closeEvent(QCloseEvent* event)
{
    // An ignored close event keeps the window open, so a refused save question leaves everything
    // in place.
    if (!SetViewState(ViewHidden)) {
        event->ignore();
        return;
    }
    CReloadingTool::closeEvent(event);
}

// ---- Device information and the command helper ----

void ToolEditor::OnReloadCurrentDeviceInfo()
{
    // The filtered lists are rebuilt just when the code set differs from the one they were made
    // for. This has to precede the helper menus and the manager, since both are given
    // m_programNames below.
    if (m_programNames.codeSet != m_commandNames.codeSet) {
        // Only the commands that may stand in a program.
        m_programNames = CommandNameSet();
        m_programNames.codeSet = m_commandNames.codeSet;
        m_programNames.keywords = EmbeddedOf(m_commandNames.keywords);
        m_programNames.functions = EmbeddedOf(m_commandNames.functions);
        m_programNames.operators = EmbeddedOf(m_commandNames.operators);
        m_programNames.operands = EmbeddedOf(m_commandNames.operands);
        m_programNames.subroutines = EmbeddedOf(m_commandNames.subroutines);
    }
    m_helper->SetControllerInfo(m_controller);
    OnReloadVxrHelper(m_controller.codeSet);
    m_manager->SetDeviceInfo(m_controller, m_programNames);
    m_commandSetChanged = false;
    CReloadingTool::OnReloadCurrentDeviceInfo();
}

void ToolEditor::OnReloadVxrHelper(QString)
{
    // The argument is not used; the menus are filled from m_programNames, which
    // OnReloadCurrentDeviceInfo has brought up to date before calling.
    HelperGroupMenus::Rebuild(m_groups, m_programNames, m_deviceInfoLoaded, this, &EmbeddedFlag);
}

void ToolEditor::OnVxrHelpMenu(QAction* button)
{
    const QString key = button->data().toString();
    // The toolbar's hide button carries this key in place of a command group. Unchecking the
    // action hides the toolbar through its toggled connection.
    if (key == QLatin1String(HelperGroup::kHideKey)) {
        m_helper->hide();
        m_ui->actionVXRHelper->setChecked(false);
        return;
    }
    QAction* chosen = HelperGroupMenus::ExecGroupMenu(m_groups, key, m_ui->ToolBarCmdHelper, this);
    // No entry is returned when the menu is dismissed, and then the helper stays as it is.
    if (chosen) OnVxrHelpSelect(chosen);
}

void ToolEditor::OnVxrHelpSelect(QAction* entry)
{
    // The chosen command's reference page goes to the dock as it does while typing.
    const CommandEntry command = HelperGroupMenus::ShowCommand(m_helper, entry);
    m_dock->OnLoadHelp(m_controller.name, command.helpKey, command.refPage);
    OnAutoLoadHelp(HelpTopic, command.helpKey);
}

void ToolEditor::OnHelpLoadCmd(QString, QString key, QString)
{
    OnAutoLoadHelp(HelpTopic, key);
}

// ---- Output ----

void ToolEditor::OnOutputErrorMessage(QString text, bool show)
{
    // The dock is opened before the text is added. Progress lines pass false, so they do not bring
    // back an output page that the user has closed.
    if (show) ShowOutput();
    m_dock->OnOutputMessage(text);
}

void ToolEditor::OnOutputErrorMessage(QString text)
{
    OnOutputErrorMessage(text, true);
}

void ToolEditor::ShowOutput()
{
    // trigger() flips the action, so it is called just while the action is unchecked; otherwise it
    // would close the page it should show.
    if (!m_ui->actionVXRHelpWindow->isChecked()) m_ui->actionVXRHelpWindow->trigger();
}

void ToolEditor::OnCursorMoved(int line, int column)
{
    m_cursorLabel->setText(QString::number(line) + QLatin1Char(':') + QString::number(column));
}

// ---- Documents moved between windows ----

QList<QAction*> ToolEditor::MoveMenuActions(QObject* owner) const
{
    QList<QAction*> actions;
    for (const ConnectionStatus& window : m_windowOrder) {
        // The document's own window is left out, so with three windows the menu offers two.
        if (window.window == m_connectionStatus.window) continue;
        auto* action = new QAction(window.DisplayText(), owner);
        // The window number travels in the action's data, from where OnFileTabRClick reads it as
        // the target. The owner deletes the actions.
        action->setData(window.window);
        actions.append(action);
    }
    return actions;
}

void ToolEditor::OnFileTabRClick(QString moveText, QPoint position)
{
    QMenu menu(this);
    // The menu on the stack owns the actions, so the chosen one must be used before this method
    // returns.
    menu.addActions(MoveMenuActions(&menu));
    const QAction* chosen = menu.exec(position);
    if (chosen) MoveDocument(moveText, chosen->data().toInt());
}

// Sends a document to another window and closes it here afterwards. False means that nothing was
// sent and the document is still open.
bool ToolEditor::MoveDocument(const QString& moveText, int targetWindow)
{
    QString linked = moveText;
    // The link with source and target window is added to a copy; the plain text is still needed to
    // read the title, content and index.
    AppendToolLink(linked, ToolKindEditor, m_connectionStatus.window, ToolKindEditor, targetWindow);
    DocumentMove move;
    ReadDocumentMoveText(moveText, move);
    const int index = MovedFileIndex(moveText);
    const int count = m_manager->ListFiles(false).size();
    // A missing index reads as -1 and fails this test, as does one past the last document. The
    // move then goes by the text's own content, and nothing is closed here.
    const bool known = index >= 0 && index < count;
    FrameEditor* document = known ? m_manager->Document(index) : nullptr;
    // The copy here goes only when the other window will get the same text: XML cannot carry
    // every control character, and a lost text would be a lost program.
    const QString text = document ? document->GetText() : move.content;
    if (!IsDocumentMoveComplete(linked, text)) {
        const QString name = document ? document->GetInfo().fileName : move.title;
        OnOutputErrorMessage(tr("Unable to move ") + name + tr(" to another window"), true);
        return false;
    }
    // The event queue owns the event from here on and delivers it later, so the text has to carry
    // the whole document: by then the original is closed.
    QCoreApplication::postEvent(QCoreApplication::instance(),
                                new CToolEvent(kToolEventMoveDocument, ToolKindEditor, linked));
    if (document) m_manager->CloseDocument(document->GetInfo(), true);
    return true;
}

void ToolEditor::OnToolEvent(int type, QString module)
{
    int sourceKind = 0;
    int sourceWindow = 0;
    int targetKind = 0;
    int targetWindow = 0;
    ParseToolLink(module, sourceKind, sourceWindow, targetKind, targetWindow);
    // Windows compare the target number in the link with their own, so a move addressed elsewhere
    // is ignored here.
    if (type != kToolEventMoveDocument || targetWindow != m_connectionStatus.window) return;
    m_manager->OnEditorEvent(type, module);
}

// ---- Opening files ----

void ToolEditor::OpenFilePath(const QString& path)
{
    m_manager->OpenDocument(CVxrInfo(path, QString()));
}

void ToolEditor::OpenNewDocument()
{
    m_manager->OpenDocument(CVxrInfo::NewDocument(m_manager->NewDocumentName()));
}

void ToolEditor::on_actionNewVxr_triggered()
{
    OpenNewDocument();
}

void ToolEditor::on_actionOpenVxr_triggered()
{
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, tr("Open VXR File"), LastProgram(m_settingsGroup),
                                      tr("VXR Files (*.vxr);;Text Files (*.txt);;All Files (*.*)"));
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        m_manager->OpenDocument(CVxrInfo(path, QString()));
        // The path is stored per file, so the next dialog starts from the last one opened. A
        // cancelled dialog returns an empty list and leaves the stored path alone.
        SetLastProgram(m_settingsGroup, path);
    }
}

void ToolEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ToolEditor::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) return;
    // The explorer tests the point in its own tree, so it is passed in global coordinates.
    DropFiles(event->mimeData(), mapToGlobal(event->pos()));
    event->acceptProposedAction();
}

// Sorts out the usable files, finds the project under the mouse and passes the files on.
// Extensions other than .mcp, .vxr and .vxo are skipped, so of "a.vxr", "b.txt" and "c.vxo" the
// first and last remain.
void ToolEditor::DropFiles(const QMimeData* data, const QPoint& global)
{
    QStringList paths;
    bool projectAmong = false;
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile().trimmed();
        if (path.isEmpty()) continue;  // only files of this machine
        const bool project = path.endsWith(kProjectExtension, Qt::CaseInsensitive);
        if (!project && !path.endsWith(kProgramExtension, Qt::CaseInsensitive) &&
            !path.endsWith(kTargetExtension, Qt::CaseInsensitive))
            continue;
        projectAmong = projectAmong || project;
        paths.append(path);
    }
    QString projectPath;
    QString filePath;
    QString target;
    if (m_explorer->ProjectAt(global, projectPath, filePath)) {
        if (!projectPath.isEmpty()) {
            // A drop on a member counts for its project, since projectPath is set in both cases.
            target = projectPath;
        } else if (!projectAmong) {
            // Program files dropped on empty explorer space start a project of their own.
            target = m_explorer->NewProject(QString());
        }
    }
    // Also reached when the dialog for a new project was cancelled: the files then open without a
    // project.
    if (target.isEmpty()) {
        DropAlone(paths);
    } else {
        DropIntoProject(paths, target);
    }
}

// Runs at each change of the current tab, so the whole list is walked again to catch new
// documents. The filter sits on the viewport because that is the widget that receives a text
// area's drops.
void ToolEditor::WatchDocumentDrops()
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (FrameEditor* document = m_manager->Document(i))
            document->TextEdit()->viewport()->installEventFilter(this);  // once per object
}

// The three kinds part here: a project file opens as a project of its own, a .vxr file becomes a
// member of the target project, and a .vxo file opens as a document titled like the project
// without joining it.
void ToolEditor::DropIntoProject(const QStringList& paths, const QString& projectPath)
{
    const CVxrInfo project = m_explorer->ProjectFileInfo(projectPath);
    for (const QString& path : paths) {
        if (path.endsWith(kProjectExtension, Qt::CaseInsensitive)) {
            m_explorer->OpenProjects(path);
        } else if (path.endsWith(kProgramExtension, Qt::CaseInsensitive)) {
            m_explorer->AddFileToProject(projectPath, CVxrInfo(path, project.title));
        } else {
            m_manager->OpenDocument(CVxrInfo(path, project.title));
        }
    }
}

void ToolEditor::DropAlone(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.endsWith(kProjectExtension, Qt::CaseInsensitive)) {
            m_explorer->OpenProjects(path);
        } else {
            m_manager->OpenDocument(CVxrInfo(path, QString()));
        }
    }
}

// ---- Keys, focus, the dock ----

void ToolEditor::keyPressEvent(QKeyEvent* event)
{
    // Shift+Tab arrives as Key_Backtab, so both keys are tested.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const int count = m_tabs->count();
        if (count > 0) {
            // Going back is a step of count - 1, which keeps the sum positive for the remainder:
            // with three tabs and the first one current, (0 + 2) % 3 selects the last.
            const int step = event->key() == Qt::Key_Backtab ? count - 1 : 1;
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + step) % count);
        }
    }
    // Accepted whether used or not, so no key that reaches this handler travels on to a parent
    // widget.
    event->accept();
}

void ToolEditor::focusInEvent(QFocusEvent* event)
{
    // The page keeps no focus for itself; typing goes to the current document, if there is one.
    if (FrameEditor* document = m_manager->CurrentDocument())
        document->setFocus(Qt::OtherFocusReason);
    event->accept();
}

// Serves two kinds of watched objects: the text areas of the documents, for file drops, and the
// dock, for its close button.
bool ToolEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched != m_dock &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        // A file dropped on a document opens as a file, as anywhere else in the window; the
        // text area would only insert its name.
        auto* drop = static_cast<QDropEvent*>(event);
        // The cast holds for the three event types tested, as the drag enter and drag move events
        // derive from QDropEvent. Dragged text without URLs goes on to the text area as usual.
        if (!drop->mimeData()->hasUrls()) return CReloadingTool::eventFilter(watched, event);
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            DropFiles(drop->mimeData(), static_cast<QWidget*>(watched)->mapToGlobal(drop->pos()));
        // True keeps the event from the text area, also for the enter and move steps, which are
        // needed for the drop to be offered at all.
        return true;
    }
    if (watched == m_dock && event->type() == QEvent::Close) {
        // The dock's own close button: the View action follows without hiding the dock again.
        const QSignalBlocker quiet(m_ui->actionVXRHelpWindow);
        m_ui->actionVXRHelpWindow->setChecked(false);
    }
    return CReloadingTool::eventFilter(watched, event);
}

void ToolEditor::changeEvent(QEvent* event)
{
    CReloadingTool::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}

void ToolEditor::SetFloating(bool floating)
{
    CReloadingTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    // Just the first separator of the toolbar belongs to the redock button, so the loop stops
    // there and leaves the others visible.
    for (QAction* action : m_ui->ToolBar->actions()) {
        if (action->isSeparator()) {
            action->setVisible(floating);
            break;
        }
    }
}

// ---- Actions ----

void ToolEditor::on_actionNewProject_triggered()
{
    m_explorer->NewProject(QString());
}

void ToolEditor::on_actionOpenProject_triggered()
{
    m_explorer->OpenProjects(QString());
}

void ToolEditor::on_actionCloseProject_triggered()
{
    m_explorer->OnCloseCurrentProject();
}

void ToolEditor::on_actionCloseAllProjects_triggered()
{
    m_explorer->OnCloseAllProject();
}

void ToolEditor::on_actionSave_triggered()
{
    m_manager->SaveCurrent();
}

void ToolEditor::on_actionSaveAs_triggered()
{
    m_manager->SaveCurrentAs();
}

void ToolEditor::on_actionSaveAll_triggered()
{
    SaveAllFiles();
}

void ToolEditor::on_actionClose_triggered()
{
    m_manager->OnCloseCurrentFile();
}

void ToolEditor::on_actionCloseAll_triggered()
{
    m_manager->OnCloseAllFiles();
}

void ToolEditor::on_actionPrint_triggered()
{
    m_manager->OnCurrentPrint();
}

void ToolEditor::on_actionUndo_triggered()
{
    m_manager->OnCurrentUndo();
}

void ToolEditor::on_actionRedo_triggered()
{
    m_manager->OnCurrentRedo();
}

void ToolEditor::on_actionCut_triggered()
{
    m_manager->OnCurrentCut();
}

void ToolEditor::on_actionCopy_triggered()
{
    m_manager->OnCurrentCopy();
}

void ToolEditor::on_actionPaste_triggered()
{
    m_manager->OnCurrentPaste();
}

void ToolEditor::on_actionSelectAll_triggered()
{
    m_manager->OnCurrentSelectAll();
}

void ToolEditor::on_actionFindReplace_triggered()
{
    // The empty text keeps what was searched for last.
    m_search->OnShowSearch(QString());
}

void ToolEditor::on_actionProjectProperty_triggered()
{
    m_explorer->ShowProjectProperties(QString());
}

// The transfers run as jobs of the page's worker; each operation connects its own done slot,
// which reports on the Output page and ends with the closing steps.
void ToolEditor::on_actionDownloadProgram_triggered()
{
    const CVxrInfo info = m_manager->CurrentInfo();
    const QString program = m_manager->CurrentProgramText();
    const QString label = QStringLiteral("Download ") + info.fileName;
    // An empty message means that the download may go ahead. Each later check runs just while it
    // is still empty, so the first reason found is the one shown.
    QString message = DeviceActionRefusal(kCommunicationDisabled);
    // With every document closed there is nothing to send, and an empty download would wipe
    // the controller's program.
    if (message.isEmpty() && !m_manager->CurrentDocument())
        message = QStringLiteral("No document to download");
    if (message.isEmpty()) {
        OnOutputErrorMessage(QStringLiteral("Processing ") + info.FullPath(), false);
        // The done slot is connected before the worker starts, so that a job which finishes at
        // once is still noticed.
        BeginJob(&ToolEditor::OnProgramDownloadDone);
        // The compressor settings have to be with the worker before the download starts.
        CompressorSetup::Apply(m_worker, m_controller, LoadToolSettings(m_settingsGroup));
        if (!m_worker->StartProgramDownload(m_client, CompressorSetup::ModelByte(m_controller),
                                            m_controller.maxAxis, program.toLatin1(), label,
                                            false)) {
            // A job that did not start is closed here, in place of the done slot.
            OnAsyncOpEnd();
            message = m_worker->ResultText();
            if (message.isEmpty()) message = QStringLiteral("Unable to start download process");
        }
    }
    if (!message.isEmpty()) OnOutputErrorMessage(message, true);
}

void ToolEditor::on_actionDownloadProject_triggered()
{
    // The build comes first and needs no controller: without a connection the target file is still
    // written, and the refusal is shown afterwards. An empty path means that BuildProject has
    // reported the failure already.
    const QString target = BuildProject();
    if (target.isEmpty()) return;
    QString message = DeviceActionRefusal(kCommunicationDisabled);
    if (message.isEmpty()) {
        BeginJob(&ToolEditor::OnProgramDownloadDone);
        CompressorSetup::Apply(m_worker, m_controller, LoadToolSettings(m_settingsGroup));
        if (!m_worker->StartProgramDownloadFile(m_client, CompressorSetup::ModelByte(m_controller),
                                                m_controller.maxAxis, target, false)) {
            OnAsyncOpEnd();
            const QString result = m_worker->ResultText();
            // The result text is shown with its code in brackets, as in "text (5)"; without a text
            // the general message takes its place.
            message = result.isEmpty()
                          ? QStringLiteral("Unable to start download process")
                          : result + QStringLiteral(" (") +
                                QString::number(m_worker->ResultCode()) + QStringLiteral(")");
        }
    }
    if (!message.isEmpty()) OnOutputErrorMessage(message, true);
}

void ToolEditor::on_actionUploadProgram_triggered()
{
    QString message;
    // A missing client and disabled commands get different messages, as the user can cure the
    // first by connecting.
    if (!m_client)
        message = kPleaseConnect;
    else if (!IsCmdEnabled())
        message = kCommunicationDisabled;
    else {
        BeginJob(&ToolEditor::OnProgramUploadDone);
        if (!m_worker->StartProgramUpload(m_client, QString())) {
            OnAsyncOpEnd();
            message = QStringLiteral("Unable to start upload process");
        }
    }
    if (!message.isEmpty()) OnOutputErrorMessage(message, true);
}

void ToolEditor::on_actionUploadArray_triggered()
{
    if (!IsCmdEnabled()) return OnOutputErrorMessage(kCommunicationDisabled, true);
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save Array File"), QFileInfo(LastArray(m_settingsGroup)).absolutePath(),
        tr("CSV Files (*.csv)"));
    if (path.isEmpty()) return;
    // A name typed as "data" is saved as "data.csv"; "data.CSV" stays as it is.
    if (!path.endsWith(kArrayExtension, Qt::CaseInsensitive)) path += kArrayExtension;
    OnOutputErrorMessage(QStringLiteral("Uploading array data to ") + path, false);
    SetLastArray(m_settingsGroup, path);
    BeginJob(&ToolEditor::OnOtherDownloadDone);
    // On success OnOtherDownloadDone closes the job; the lines below are for a failed start.
    if (m_worker->StartArrayUpload(m_client, path)) return;
    OnAsyncOpEnd();
    OnOutputErrorMessage(QStringLiteral("Unable to start upload process"), true);
}

void ToolEditor::on_actionDownloadArray_triggered()
{
    if (!IsCmdEnabled()) return OnOutputErrorMessage(kCommunicationDisabled, true);
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Array File"), LastArray(m_settingsGroup), tr("CSV Files (*.csv)"));
    if (path.isEmpty()) return;
    SetLastArray(m_settingsGroup, path);
    OnOutputErrorMessage(QStringLiteral("Downloading array data from ") + path, false);
    QStringList names;
    QList<QStringList> values;
    // Reading and preparing the table come before BeginJob, so a bad file can return at once
    // without a job to close. Prepare runs just when the file was read.
    QString failure = ArrayTablePreparation::ReadFile(path, names, values);
    if (failure.isEmpty()) failure = ArrayTablePreparation::Prepare(m_client, names, values);
    if (!failure.isEmpty()) return OnOutputErrorMessage(failure, true);
    BeginJob(&ToolEditor::OnOtherDownloadDone);
    if (m_worker->StartArrayDownload(m_client, names, values)) return;
    OnAsyncOpEnd();
    OnOutputErrorMessage(QStringLiteral("Unable to start array download process"), true);
}

void ToolEditor::on_actionExecuteProgram_triggered()
{
    RunCommand(tr("Execute Program"), QByteArrayLiteral("XQ\r"));
}

void ToolEditor::on_actionStopProgram_triggered()
{
    RunCommand(tr("Stop Execution"), QByteArrayLiteral("ST\r"));
}

// Sends one command directly, without a worker job. Success is silent; a failure is shown behind
// the title, as in "Execute Program: Please try again".
void ToolEditor::RunCommand(const QString& title, const QByteArray& command)
{
    QString message = DeviceActionRefusal(QStringLiteral("Please try again"));
    if (message.isEmpty()) message = TransferReport::EditorRunCommand(m_client, command);
    if (!message.isEmpty()) OnOutputErrorMessage(title + QStringLiteral(": ") + message, true);
}

// Returns an empty text when the action may run. The connection is tested first, so a disconnected
// page asks for a connection whatever the command state is.
QString ToolEditor::DeviceActionRefusal(const QString& disabledText) const
{
    if (!m_client || !m_client->IsConnected()) return kPleaseConnect;
    if (!IsCmdEnabled()) return disabledText;
    return QString();
}

// Pairs with OnAsyncOpEnd, which the caller has to run itself when the worker refuses to start;
// otherwise the done slot does it.
void ToolEditor::BeginJob(void (ToolEditor::*doneSlot)())
{
    m_transfer->Track(connect(m_worker, &CProcCommand::FireProcessDone, this, doneSlot));
    OnAsyncOpStart();
}

void ToolEditor::OnAsyncOpStart()
{
    m_transfer->Begin(m_client, m_worker, m_progress, false);
    // Compression messages are connected for the length of a job and reach the output page through
    // OnCompressionMsg.
    m_transfer->Track(connect(m_worker, &CProcCommand::FireCompressionMessage, this,
                              &ToolEditor::OnCompressionMsg));
}

void ToolEditor::OnAsyncOpEnd()
{
    m_transfer->End();
}

void ToolEditor::OnProgramDownloadDone()
{
    // The report needs both the client and the worker, while the closing call below runs in any
    // case.
    if (m_client && m_worker) {
        const TransferReport::Lines report = TransferReport::EditorProgramDownloadEnd(
            m_client, m_worker->ResultCode(), m_worker->ResultText());
        ShowReport(report);
        // The delayed start goes through the menu action's slot, so connection and command state
        // are tested again when the timer fires. With this window as context, the timer does
        // nothing once the window is gone.
        if (report.done && LoadToolSettings(m_settingsGroup).EditorRunAfterDownload)
            QTimer::singleShot(kRunAfterDownloadMs, this,
                               &ToolEditor::on_actionExecuteProgram_triggered);
    }
    OnAsyncOpEnd();
}

void ToolEditor::OnProgramUploadDone()
{
    if (m_client && m_worker) {
        QByteArray program = m_worker->UploadedData();
        const int nul = program.indexOf('\0');
        // The program ends at the first NUL byte, so the bytes "AB", NUL, "C" leave "AB".
        if (nul >= 0) program.truncate(nul);
        const TervoError code = m_worker->ResultCode();
        // A negative code is a failure. Otherwise the text opens as a new unsaved document, unless
        // it is blank, which is reported as no program.
        if (code < 0)
            OnOutputErrorMessage(QStringLiteral("Process failed due to ") +
                                     ErrorWithReply(code, QByteArray()),
                                 true);
        else if (!program.trimmed().isEmpty())
            m_manager->OpenDocumentWithText(CVxrInfo::NewDocument(m_manager->NewDocumentName()),
                                            QString::fromLatin1(program));
        else
            OnOutputErrorMessage(QStringLiteral("No program stored in controller"), true);
    }
    OnAsyncOpEnd();
}

void ToolEditor::OnOtherDownloadDone()
{
    // Shared by array upload and array download, which end with the same report.
    if (m_client && m_worker)
        ShowReport(TransferReport::EditorArrayJobEnd(m_client, m_worker->ResultCode(),
                                                     m_worker->ResultText()));
    OnAsyncOpEnd();
}

void ToolEditor::OnCompressionMsg(int, int, QString message)
{
    OnOutputErrorMessage(message, true);
}

void ToolEditor::ShowReport(const TransferReport::Lines& report)
{
    // The report's lines open the output page, while the final "Done" is added without opening it.
    for (const QString& line : report.shown)
        OnOutputErrorMessage(line, true);
    if (report.done) OnOutputErrorMessage(QStringLiteral("Done"), false);
}

void ToolEditor::on_actionPreferences_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint(0, 0));
}

void ToolEditor::on_actionEditorHelp_triggered()
{
    HelpLauncher()->ShowHelp(
        BuildHelpRequest(ToolKindKey(ToolKindEditor), QString(), CTervoTool::HelpMenu, kHelpTopic));
}

// ---- Preferences and settings ----

void ToolEditor::ApplyPreferences()
{
    // Loaded afresh from the settings group, so the documents follow the group that is current at
    // this moment.
    m_manager->SetPreferences(LoadToolSettings(m_settingsGroup));
}

void ToolEditor::ApplyHelperOptions(bool autoComplete, bool vxrHelper)
{
    // Toggled just when it differs, so the connected widgets follow through the toggled signal and
    // an equal state causes no work.
    if (m_ui->actionVXRAutoComplete->isChecked() != autoComplete)
        m_ui->actionVXRAutoComplete->toggle();
    if (m_ui->actionVXRHelper->isChecked() != vxrHelper) m_ui->actionVXRHelper->toggle();
}

void ToolEditor::SaveAllFiles()
{
    m_manager->OnSaveAllFiles();
}

void ToolEditor::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                    bool write)
{
    // The base call comes first; the manager, the explorer and the preferences then use the group
    // it leaves in m_settingsGroup.
    CReloadingTool::SaveWindowSettings(group, index, entries, write);
    m_manager->SetProfile(m_settingsGroup);
    m_explorer->SetProfile(m_settingsGroup);
    ApplyPreferences();
    if (write) WriteEditorSettings(index, entries.size());
}

void ToolEditor::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                       bool read)
{
    CReloadingTool::RestoreWindowSettings(group, index, entries, read);
    m_manager->SetProfile(m_settingsGroup);
    m_explorer->SetProfile(m_settingsGroup);
    ApplyPreferences();
    if (read) {
        ReadEditorSettings(index);
        return;
    }
    // Without stored window settings to read, the two helper switches start from the preferences.
    const ToolSettings preferences = LoadToolSettings(m_settingsGroup);
    ApplyHelperOptions(preferences.EnableAutoComplete, preferences.EnableVxrHelper);
}

// The key names and the nesting must match ReadEditorSettings, odd spellings included, or a saved
// window would not be found again. The lists of projects and documents are arrays inside this
// window's own entry.
void ToolEditor::WriteEditorSettings(int index, int count)
{
    SettingsAccess settings;
    settings.beginGroup(m_settingsGroup + QLatin1Char('/') + kSettingsTool);
    settings.beginWriteArray(QStringLiteral("Windows"), count);
    settings.setArrayIndex(index);
    settings.setValue(QStringLiteral("SpliterGeometry"), m_splitter->saveGeometry());
    settings.setValue(QStringLiteral("SpliterState"), m_splitter->saveState());
    settings.setValue(QStringLiteral("Project"), m_ui->actionProjectTab->isChecked());
    settings.setValue(QStringLiteral("AutoComplete"), m_ui->actionVXRAutoComplete->isChecked());
    settings.setValue(QStringLiteral("VxrHelp"), m_ui->actionVXRHelper->isChecked());
    settings.setValue(QStringLiteral("Output"), m_ui->actionVXRHelpWindow->isChecked());
    const CVxrInfo activeProject = m_explorer->ActiveProjectFile();
    settings.setValue(QStringLiteral("CurrentProjectFile"),
                      activeProject.fileName.isEmpty() ? QString() : activeProject.FullPath());
    const QList<CVxrInfo> projects = m_explorer->ProjectFiles();
    settings.beginWriteArray(QStringLiteral("ProjectList"), projects.size());
    for (int i = 0; i < projects.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("ProjFile"), projects.at(i).FullPath());
    }
    settings.endArray();
    const CVxrInfo current = m_manager->CurrentInfo();
    // A new document has no file to come back to, so it is stored as an empty path, which
    // ReadEditorSettings takes as no current document.
    const bool currentSaved = !current.fileName.isEmpty() && !current.IsNew();
    settings.setValue(QStringLiteral("CurrentEditorFile"),
                      currentSaved ? current.FullPath() : QString());
    const QList<CVxrInfo> documents = m_manager->ListFiles(true);
    settings.beginWriteArray(QStringLiteral("EditorList"), documents.size());
    for (int i = 0; i < documents.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("EditorFile"), documents.at(i).FullPath());
        // The title holds the document's project path, so that a restored document is tied to its
        // project again.
        settings.setValue(QStringLiteral("ProjFile"), documents.at(i).title);
    }
    // Closes the document list, then the window array; the calls must mirror the nesting above.
    settings.endArray();
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

void ToolEditor::ReadEditorSettings(int index)
{
    // Starts from an empty page, so that restored projects and documents do not mix with what was
    // open.
    m_explorer->OnCloseAllProject();
    m_manager->OnCloseAllFiles();

    struct ViewKey {
        QAction* action;
        const char* key;
    };
    const ViewKey views[] = {{m_ui->actionProjectTab, "Project"},
                             {m_ui->actionVXRAutoComplete, "AutoComplete"},
                             {m_ui->actionVXRHelper, "VxrHelp"},
                             {m_ui->actionVXRHelpWindow, "Output"}};
    QStringList projects;
    QList<CVxrInfo> documents;
    QString currentProject;
    QString currentDocument;
    {
        // Read everything first: opening projects and documents writes the settings file too.
        SettingsAccess settings;
        settings.beginGroup(m_settingsGroup + QLatin1Char('/') + kSettingsTool);
        settings.beginReadArray(QStringLiteral("Windows"));
        settings.setArrayIndex(index);
        m_splitter->restoreGeometry(
            settings.value(QStringLiteral("SpliterGeometry")).toByteArray());
        m_splitter->restoreState(settings.value(QStringLiteral("SpliterState")).toByteArray());
        for (const ViewKey& view : views) {
            // A key that was never stored leaves the action as it stands, because its present
            // state is the default.
            const bool on =
                settings.value(QLatin1String(view.key), view.action->isChecked()).toBool();
            view.action->setChecked(on);
        }
        const int projectCount = settings.beginReadArray(QStringLiteral("ProjectList"));
        for (int i = 0; i < projectCount; ++i) {
            settings.setArrayIndex(i);
            projects << settings.value(QStringLiteral("ProjFile")).toString().trimmed();
        }
        settings.endArray();
        currentProject = settings.value(QStringLiteral("CurrentProjectFile")).toString().trimmed();
        const int documentCount = settings.beginReadArray(QStringLiteral("EditorList"));
        for (int i = 0; i < documentCount; ++i) {
            settings.setArrayIndex(i);
            const QString file = settings.value(QStringLiteral("EditorFile")).toString().trimmed();
            const QString title = settings.value(QStringLiteral("ProjFile")).toString().trimmed();
            // An entry without a path is dropped, as there is no file to open for it.
            if (!file.isEmpty()) documents.append(CVxrInfo(file, title));
        }
        settings.endArray();
        currentDocument = settings.value(QStringLiteral("CurrentEditorFile")).toString().trimmed();
        settings.endArray();
        settings.endGroup();
    }
    // Applied directly as well, because setChecked emits nothing when the stored value equals the
    // present one.
    m_explorer->setVisible(m_ui->actionProjectTab->isChecked());
    m_manager->OnVxrPopHelpEnable(m_ui->actionVXRAutoComplete->isChecked());
    m_ui->ToolBarCmdHelper->setVisible(m_ui->actionVXRHelper->isChecked());
    m_dock->setVisible(m_ui->actionVXRHelpWindow->isChecked());

    // The test for an empty path matters: OpenProjects would answer one with the open dialog.
    for (const QString& project : projects)
        if (!project.isEmpty()) m_explorer->OpenProjects(project);
    // Chosen after the projects are open, as a project must be in the tree to become the active
    // one.
    m_explorer->SetActiveProjectByPath(currentProject);
    for (const CVxrInfo& document : documents)
        m_manager->OpenDocument(document);
    if (m_tabs->count() == 0) OpenNewDocument();
    // Comes after the documents are opened, so that opening another one cannot take the current
    // tab away again.
    if (!currentDocument.isEmpty()) m_manager->ActivateFile(currentDocument);
}

// ---- Project build ----

QString ToolEditor::BuildProject()
{
    // Joins the members in project order into one file and returns its path, or an empty text on
    // failure. Each member ends with a CR LF and is followed by a REM line that names its file.
    const CProjectInfo project = m_explorer->ActiveProject();
    if (project.files.isEmpty()) {
        OnOutputErrorMessage(
            tr("Build Project: There are no VXR files in the active project. Please add a VXR "
               "file to the active project before attempting to use download project."),
            true);
        return QString();
    }
    QString name = project.target;
    // A target "main" becomes "main.vxo"; "main.VXO" is kept.
    if (!name.endsWith(kTargetExtension, Qt::CaseInsensitive)) name += kTargetExtension;
    const QDir folder = QFileInfo(project.projectFile.FullPath()).absoluteDir();
    const QString targetPath = QDir::cleanPath(folder.absoluteFilePath(name));
    OnOutputErrorMessage(tr("Start building ") + targetPath, false);

    // The project file names the target: it may not leave the project's folder nor overwrite
    // one of the members it is about to read.
    const QString root = QDir::cleanPath(folder.absolutePath());
    // The slash belongs to the test: without it the root "/work/a" would also accept
    // "/work/ab/x.vxo". As cleanPath has resolved any "..", comparing the start of the path is
    // enough.
    const bool inside =
        targetPath.startsWith(root + QLatin1Char('/')) && project.IndexOfMember(targetPath) < 0;
    bool failed = false;
    QFile target(targetPath);
    // A target that fails the folder test is not opened at all, so no file outside the folder is
    // truncated.
    if (!inside || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        OnOutputErrorMessage(tr("Failed to create target file ") + targetPath, true);
        failed = true;
    }
    // The members are read from disk below, so their edited text is saved first. This happens even
    // when the target could not be created.
    for (const CVxrInfo& member : project.files)
        m_manager->SaveDocument(member, true);
    if (target.isOpen()) {
        for (int i = 0; i < project.files.size(); ++i) {
            const QString path = project.files.at(i).FullPath();
            OnOutputErrorMessage(tr("Processing ") + path, false);
            QFile source(path);
            if (!source.open(QIODevice::ReadOnly)) {
                OnOutputErrorMessage(tr("Unable to open source file: ") + path, true);
                target.write("REM Unable to open source file: " + path.toLatin1());
                // The build stops at the first unreadable member, and the REM line just written is
                // the last thing in the target.
                failed = true;
                break;
            }
            QByteArray text = source.readAll();
            // Brings line ends to one form and closes the last line, so that the next member
            // starts on a line of its own: "A", CR LF, "B" is written as "A", CR LF, "B", CR LF.
            text.replace("\r\n", "\n");
            if (!text.endsWith('\n')) text.append('\n');
            target.write(WithCrLf(text));
            if (i == 0) {
                // Just the part before a NUL byte is searched for the first line, and blanks
                // around the marker do not matter.
                const int nul = text.indexOf('\0');
                const QByteArray firstLine = (nul < 0 ? text : text.left(nul)).split('\n').first();
                if (firstLine.trimmed() == kCompressionMarker)
                    target.write(kCompressionMarker + "\r\n");
            }
            target.write("REM " + path.toLatin1() + "\r\n");
        }
        target.close();
    }
    // The failed target stays on disk, but the empty result keeps the project download from
    // sending it.
    if (failed) {
        OnOutputErrorMessage(tr("Build Project: Build failed."), true);
        return QString();
    }
    OnOutputErrorMessage(tr("Verify with compression"), false);
    return targetPath;
}
