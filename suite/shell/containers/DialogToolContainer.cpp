/*
 * Holds the tools of one kind in a window where a tab bar and a stack run in parallel: tab i and
 * page i must belong to the same tool. A tool is found by the window number in its connection
 * status and sits in the stack, in m_floatingTools or in m_closedTools. Closing only parks a tool:
 * StartTool brings it back, and SetWindowOrder deletes it once its window has left the order. A
 * tool can refuse to be hidden by returning false from SetViewState. SetToolKind has to come
 * before StartTool, which creates tools by m_kind.
 */
#include "shell/containers/DialogToolContainer.h"

#include "ui_DialogToolContainer.h"

#include "shell/containers/CToolTabBar.h"
#include "shell/containers/ToolFactory.h"
#include "framework/CTervoTool.h"
#include "framework/ToolKind.h"
#include "framework/ToolLink.h"
#include "framework/WidgetResizeStack.h"
#include "settings/SettingsAccess.h"
#include "tools/program/editor/ToolEditor.h"
#include "tools/program/terminal/ToolTerminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>

namespace {

struct KindLook {
    int width;
    int height;
    const char* icon;
};

// Default size and icon of each kind's container, in kind order.
const KindLook kKindLooks[kToolKindCount] = {
    {400, 700, ":/icon/Main_Term.png"},
    {1000, 700, ":/icon/Main_Editor.png"},
    {1000, 470, ":/icon/Main_Watch.png"},
    {900, 700, ":/icon/Main_Scope.png"},
    {800, 700, ":/icon/watch.png"},
    {1000, 700, ":/icon/Main_Tuner.png"},
    {1000, 700, ":/icon/Device_Configuration.png"},
    {400, 700, ":/icon/sources.png"},
};

constexpr int kTraceLabelStretch = 100;
// saveState and restoreState must pass the same number: Qt refuses a saved state whose version
// differs, so changing it drops stored layouts.
constexpr int kContainerStateVersion = 0;
const QString kProgramSuffix = QStringLiteral(".vxr");

// Null for a null widget as well as for a page that is no CTervoTool, so callers test one result
// for both.
CTervoTool* AsTool(QWidget* widget)
{
    return qobject_cast<CTervoTool*>(widget);
}

CTervoTool* FindTool(const QList<QWidget*>& tools, int window)
{
    for (QWidget* widget : tools)
        if (CTervoTool* tool = AsTool(widget); tool && tool->GetConnectionStatus().window == window)
            return tool;
    return nullptr;
}

bool HasWindow(const QList<ConnectionStatus>& order, int window)
{
    for (const ConnectionStatus& status : order)
        if (status.window == window) return true;
    return false;
}

// A usable tool of these kinds needs no connection: they work on files or offline.
bool WorksOffline(int kind)
{
    return kind == ToolKindEditor || kind == ToolKindConfiguration || kind == ToolKindSource;
}

}  // namespace

DialogToolContainer::DialogToolContainer(QWidget* parent)
    : QMainWindow(parent), m_tabBar(new CToolTabBar(this)), m_stack(new WidgetResizeStack(this)),
      m_traceLabel(new QLabel(this)), m_ui(std::make_unique<Ui::DialogToolContainer>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    m_stack->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The status bar is hidden right after this, yet the label goes on recording moves and
    // resizes, which TraceText reads.
    m_ui->statusBar->addWidget(m_traceLabel, kTraceLabelStretch);
    m_ui->statusBar->hide();
    m_ui->MainLayout->addWidget(m_tabBar, 0, 0, 1, 1);
    m_ui->MainLayout->addWidget(m_stack, 1, 0, 1, 1);
    // This also fires while StartTool adds a tab whose page is not in the stack yet, so
    // OnCurToolChanged has to cope with an index that has no page.
    connect(m_tabBar, &QTabBar::currentChanged, this, &DialogToolContainer::OnCurToolChanged);
    connect(m_tabBar, &CToolTabBar::FireTabClosing, this,
            qOverload<int>(&DialogToolContainer::OnCloseTool));
    connect(m_tabBar, &CToolTabBar::FireUndock, this, &DialogToolContainer::OnToolUndock);
}

DialogToolContainer::~DialogToolContainer()
{
    // The tab bar is a child and outlives this body; without the cut, a signal from it could still
    // enter slots of a container that is being destroyed.
    disconnect(m_tabBar, nullptr, this, nullptr);
    // Tools without a parent (floating, or closed while floating) are the container's to delete.
    for (QWidget* widget : m_floatingTools + m_closedTools)
        if (!widget->parent()) delete widget;
}

// An unknown kind is stored too, but leaves size and icon as they are, since it would index
// outside kKindLooks.
void DialogToolContainer::SetToolKind(int kind)
{
    m_kind = kind;
    if (kind < 0 || kind >= kToolKindCount) return;
    const KindLook& look = kKindLooks[kind];
    resize(look.width, look.height);
    setWindowIcon(QIcon(QLatin1String(look.icon)));
}

QString DialogToolContainer::TraceText() const
{
    return m_traceLabel->text();
}

// The result serves as tab index too; -1 means that the window's tool is floating, closed or was
// never made.
int DialogToolContainer::DockedIndex(int window) const
{
    for (int index = 0; index < m_stack->count(); ++index)
        if (CTervoTool* tool = AsTool(m_stack->widget(index));
            tool && tool->GetConnectionStatus().window == window)
            return index;
    return -1;
}

CTervoTool* DialogToolContainer::DockedTool(int window) const
{
    int index = DockedIndex(window);
    return index < 0 ? nullptr : AsTool(m_stack->widget(index));
}

CTervoTool* DialogToolContainer::FloatingTool(int window) const
{
    return FindTool(m_floatingTools, window);
}

CTervoTool* DialogToolContainer::ClosedTool(int window) const
{
    return FindTool(m_closedTools, window);
}

CTervoTool* DialogToolContainer::CurrentTool() const
{
    return AsTool(m_stack->currentWidget());
}

// Builds a fresh list, docked tools first, then floating, then closed, so a caller can move tools
// between the places while it loops. Callers that must not touch parked tools filter them out
// through m_closedTools.
QList<CTervoTool*> DialogToolContainer::AllTools() const
{
    QList<CTervoTool*> tools;
    for (int index = 0; index < m_stack->count(); ++index)
        if (CTervoTool* tool = AsTool(m_stack->widget(index))) tools << tool;
    for (QWidget* widget : m_floatingTools + m_closedTools)
        if (CTervoTool* tool = AsTool(widget)) tools << tool;
    return tools;
}

QString DialogToolContainer::ToolTitle(const CTervoTool* tool) const
{
    return ToolKindTitle(m_kind) + QStringLiteral(" - ") + tool->GetConnectionStatus().StatusLine();
}

// Unique connections: a tool closed while docked and started again must not hold them twice.
void DialogToolContainer::ConnectPlaceSignals(CTervoTool* tool)
{
    connect(tool, &CTervoTool::FireRedockFloatTool, this, &DialogToolContainer::OnRedockFloatTool,
            Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireCloseTool, this,
            qOverload<QWidget*>(&DialogToolContainer::OnCloseTool), Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireRequestPropertyWindow, this,
            &DialogToolContainer::FireRequestPropertyWindow, Qt::UniqueConnection);
}

// Called when a floating tool is closed; StartTool makes these connections again when it brings
// the tool back. The others that ConnectTool added stay in force meanwhile.
void DialogToolContainer::DisconnectPlaceSignals(CTervoTool* tool)
{
    disconnect(tool, &CTervoTool::FireRedockFloatTool, this, nullptr);
    disconnect(tool, &CTervoTool::FireCloseTool, this, nullptr);
    disconnect(tool, &CTervoTool::FireRequestPropertyWindow, this, nullptr);
}

// Called for a newly created tool. The connections beyond the place signals last through floating,
// closing and reopening until DisconnectTool.
void DialogToolContainer::ConnectTool(CTervoTool* tool)
{
    ConnectPlaceSignals(tool);
    connect(tool, &CTervoTool::FireRequestCmdChannel, this,
            &DialogToolContainer::FireRequestCmdChannel, Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireRequestAllChannel, this,
            &DialogToolContainer::FireRequestAllChannel, Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireStartToolWindow, this, &DialogToolContainer::FireStartToolWindow,
            Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireRequestWindowOrder, this,
            &DialogToolContainer::OnRequestWindowOrder, Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireBackupWindowPos, this, &DialogToolContainer::OnBackupWindowPos,
            Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireRestoreWindowPos, this, &DialogToolContainer::OnRestoreWindowPos,
            Qt::UniqueConnection);
    connect(tool, &CTervoTool::FireAdjustToolWindow, this, &DialogToolContainer::OnToolAdjustWindow,
            Qt::UniqueConnection);
}

void DialogToolContainer::DisconnectTool(CTervoTool* tool)
{
    disconnect(tool, nullptr, this, nullptr);
}

void DialogToolContainer::ShowDocked()
{
    if (!isVisible()) show();
}

// Looks through docked, floating and closed tools before it makes one, so that a window number
// gets no second tool here. True means a new tool was created; false means an existing one was
// brought forward or reopened, and then client and worker are not used.
bool DialogToolContainer::StartTool(ConnectionStatus status, CTervoClient* client,
                                    CProcCommand* worker)
{
    int docked = DockedIndex(status.window);
    if (docked >= 0) {
        if (isMinimized()) showNormal();
        m_tabBar->setCurrentIndex(docked);
        return false;
    }
    if (CTervoTool* floating = FloatingTool(status.window)) {
        QApplication::setActiveWindow(floating);
        return false;
    }
    if (CTervoTool* closed = ClosedTool(status.window)) {
        // addTab appends, so the tab's index equals the number of pages and insertWidget puts the
        // page at the same place: with tabs 0 and 1 in use, both get 2.
        int index = m_tabBar->AddCloseButton(m_tabBar->addTab(status.DisplayText()));
        m_closedTools.removeAll(closed);
        closed->SetFloating(false);
        m_stack->insertWidget(index, closed);
        m_stack->setCurrentIndex(index);
        // Needed for a tool that was closed while floating, because OnCloseFloatTool cut these;
        // for one closed while docked the unique connections change nothing.
        ConnectPlaceSignals(closed);
        closed->SetViewState(isVisible() ? CTervoTool::ViewShown : CTervoTool::ViewHidden);
        return false;
    }
    // Adding the tab makes it current and runs OnCurToolChanged before the page exists, which
    // leaves the stack disabled; a later run, such as the one in ApplyConnectionStatus, enables it
    // for a usable tool.
    int index = m_tabBar->AddCloseButton(m_tabBar->addTab(status.DisplayText()));
    CTervoTool* tool = ToolFactory::CreateTool(m_kind, this);
    tool->SetViewState(CTervoTool::ViewHidden);
    tool->SetClient(client, worker);
    tool->RestoreWindowSettings(m_profileGroup, 0, {}, false);
    // Lookups go by the window number set here, so it has to be in place before the tool joins the
    // stack.
    tool->SetConnectionInfo(status);
    tool->SetFloating(false);
    m_stack->insertWidget(index, tool);
    m_stack->setCurrentIndex(index);
    ConnectTool(tool);
    // In a hidden container the tool stays ViewHidden; showEvent gives it its state later.
    if (isVisible()) {
        tool->SetViewState(CTervoTool::ViewShown);
        tool->setFocus();
    }
    return true;
}

void DialogToolContainer::ApplyConnectionStatus(ConnectionStatus status)
{
    int docked = DockedIndex(status.window);
    if (docked >= 0) {
        AsTool(m_stack->widget(docked))->SetConnectionInfo(status);
        if (m_tabBar->currentIndex() != docked) m_tabBar->setCurrentIndex(docked);
        m_stack->setCurrentIndex(docked);
        // Called directly because the tab bar emits currentChanged only on a change: a tool that
        // is already current must still get its title and enabled state from the new status.
        OnCurToolChanged(docked);
        return;
    }
    // Floating tools follow too, also when no tool is docked.
    if (CTervoTool* floating = FloatingTool(status.window)) {
        floating->SetConnectionInfo(status);
        if (isActiveWindow()) QApplication::setActiveWindow(floating);
    }
}

void DialogToolContainer::ApplyDeviceInfo(ConnectionStatus status, ControllerInfo info,
                                          CommandNameSet names)
{
    // A closed tool is served too, so that it has the latest description when it is reopened.
    CTervoTool* tool = DockedTool(status.window);
    if (!tool) tool = FloatingTool(status.window);
    if (!tool) tool = ClosedTool(status.window);
    if (tool) tool->SetDeviceInfo(info, names);
}

// Closed terminals and editors get the options as well, so a reopened one follows them; containers
// of other kinds return at once.
void DialogToolContainer::ApplyHelperOptions(bool autoComplete, bool vxrHelper)
{
    if (m_kind != ToolKindTerminal && m_kind != ToolKindEditor) return;
    for (CTervoTool* tool : AllTools())
        if (auto* terminal = qobject_cast<ToolTerminal*>(tool)) {
            terminal->ApplyHelperOptions(autoComplete, vxrHelper);
        } else if (auto* editor = qobject_cast<ToolEditor*>(tool)) {
            editor->ApplyHelperOptions(autoComplete, vxrHelper);
        }
}

// Parked tools are left out here, unlike in ApplyHelperOptions.
void DialogToolContainer::ApplyToolPreferences()
{
    for (CTervoTool* tool : AllTools())
        if (!m_closedTools.contains(tool)) tool->ApplyPreferences();
}

void DialogToolContainer::SaveAllToolFiles()
{
    for (CTervoTool* tool : AllTools())
        if (!m_closedTools.contains(tool)) tool->SaveAllFiles();
}

// A closed or missing tool counts as hidden, and a hidden container answers ViewHidden without
// asking its tools.
int DialogToolContainer::GetToolViewState(ConnectionStatus status) const
{
    if (!isVisible()) return CTervoTool::ViewHidden;
    CTervoTool* tool = DockedTool(status.window);
    if (!tool) tool = FloatingTool(status.window);
    return tool ? tool->GetViewState() : int(CTervoTool::ViewHidden);
}

// The result tells whether the wanted state holds. With no open tool or a hidden container nothing
// is changed: a request for ViewHidden yields true, one for ViewShown false.
bool DialogToolContainer::SetToolViewState(ConnectionStatus status, int state)
{
    if (!isVisible()) return state == CTervoTool::ViewHidden;
    CTervoTool* tool = DockedTool(status.window);
    if (!tool) tool = FloatingTool(status.window);
    return tool ? tool->SetViewState(state) : state == CTervoTool::ViewHidden;
}

// The tool can refuse, and nothing is returned to say so; a caller that must know looks where the
// tool is afterwards, as CloseVanishedTool does.
void DialogToolContainer::CloseToolOfConnection(ConnectionStatus status)
{
    int docked = DockedIndex(status.window);
    if (docked >= 0) {
        OnCloseTool(docked);
        return;
    }
    if (CTervoTool* floating = FloatingTool(status.window)) OnCloseFloatTool(floating);
}

void DialogToolContainer::CloseVanishedTool(CTervoTool* tool)
{
    CloseToolOfConnection(tool->GetConnectionStatus());
    // Its page and the page's client are going: a tool that refused must not stay with them.
    int docked = m_stack->indexOf(tool);
    // Still in the stack means that the tool refused, so page and tab are taken away without
    // asking again.
    if (docked >= 0) {
        m_stack->removeWidget(tool);
        m_tabBar->RemoveToolTab(docked);
    } else if (!m_floatingTools.removeAll(tool)) {
        // Neither docked nor floating any more: the normal close has already put it into
        // m_closedTools, and it must not be listed twice.
        return;
    }
    tool->hide();
    m_closedTools << tool;
}

// The steps depend on their order: tools whose window is not in the order are parked, then such
// parked tools are deleted, then the rest are told the order, and last the pages are sorted to
// follow it.
void DialogToolContainer::SetWindowOrder(QList<ConnectionStatus> order)
{
    // Runs backwards because CloseVanishedTool takes pages out; the indexes still to come are
    // lower and stay valid.
    for (int index = m_stack->count() - 1; index >= 0; --index)
        if (CTervoTool* tool = AsTool(m_stack->widget(index));
            tool && !HasWindow(order, tool->GetConnectionStatus().window))
            CloseVanishedTool(tool);
    for (int index = m_floatingTools.size() - 1; index >= 0; --index)
        if (CTervoTool* tool = AsTool(m_floatingTools.at(index));
            tool && !HasWindow(order, tool->GetConnectionStatus().window))
            CloseVanishedTool(tool);
    // Comes after both loops above, so the tools they have just parked are deleted in the same
    // call.
    for (int index = m_closedTools.size() - 1; index >= 0; --index) {
        CTervoTool* tool = AsTool(m_closedTools.at(index));
        if (!tool || HasWindow(order, tool->GetConnectionStatus().window)) continue;
        m_closedTools.removeAt(index);
        // deleteLater keeps the tool alive until the event loop runs, and the client may be gone
        // by then, so the pointers are taken back first.
        tool->SetClient(nullptr, nullptr);
        DisconnectTool(tool);
        tool->deleteLater();
    }
    for (CTervoTool* tool : AllTools())
        tool->SetWindowOrder(order);

    // Remembered as a widget, not as an index, because the sorting below shifts indexes and can
    // change the stack's current page.
    QWidget* current = m_stack->currentWidget();
    m_windowOrder = order;
    if (m_stack->count() == 0) hide();

    // Pages before position already match the order. With pages 3, 1, 2 and order 1, 2, 3: window
    // 1 is found at 1 and moved to 0, giving 1, 3, 2; window 2 is found at 2 and moved to 1,
    // giving 1, 2, 3; window 3 is found at 2, where it belongs.
    int position = 0;
    for (const ConnectionStatus& entry : order) {
        int found = -1;
        for (int index = position; index < m_stack->count(); ++index)
            if (CTervoTool* tool = AsTool(m_stack->widget(index));
                tool && tool->GetConnectionStatus().window == entry.window) {
                found = index;
                break;
            }
        // position stays put here, because a floating, closed or missing tool has no tab.
        if (found < 0) {
            if (CTervoTool* floating = FloatingTool(entry.window))
                floating->SetConnectionInfo(entry);
            continue;
        }
        QWidget* tool = m_stack->widget(found);
        AsTool(tool)->SetConnectionInfo(entry);
        if (found != position) {
            m_stack->removeWidget(tool);
            m_stack->insertWidget(position, tool);
        }
        // Only pages move; the tabs keep their places and take the text of the page now at their
        // index. Their close buttons need no move, as a click reports just the index.
        m_tabBar->setTabText(position, entry.DisplayText());
        ++position;
    }

    int currentIndex = current ? m_stack->indexOf(current) : -1;
    if (currentIndex >= 0) {
        if (m_stack->currentIndex() != currentIndex) m_stack->setCurrentIndex(currentIndex);
        if (m_tabBar->currentIndex() != currentIndex) {
            // Blocks currentChanged, so that OnCurToolChanged runs once, through the direct call
            // below, which also covers an unchanged index.
            const QSignalBlocker blocker(m_tabBar);
            m_tabBar->setCurrentIndex(currentIndex);
        }
        OnCurToolChanged(currentIndex);
    }
}

void DialogToolContainer::FloatTool(QWidget* widget)
{
    CTervoTool* tool = AsTool(widget);
    if (!tool || m_stack->count() == 0) return;
    // Taken before the page leaves the stack, because RemoveToolTab below still needs it.
    int index = m_stack->indexOf(tool);
    if (index < 0) return;
    tool->hide();
    // The page leaves before its tab: removing a tab can emit currentChanged, and OnCurToolChanged
    // uses that index on the stack. With pages A and B and tab 0 removed first, the new index 0
    // would still select A.
    m_stack->removeWidget(tool);
    // Without a parent the tool becomes a window of its own, which the destructor has to delete.
    // Qt hides a widget when its parent is set, so it has to be shown again afterwards.
    tool->setParent(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    m_floatingTools << tool;
    connect(tool, &CTervoTool::FireRedockFloatTool, this, &DialogToolContainer::OnRedockFloatTool,
            Qt::UniqueConnection);
    m_tabBar->RemoveToolTab(index);
    tool->SetFloating(true);
    tool->SetViewState(CTervoTool::ViewShown);
    tool->setWindowTitle(ToolTitle(tool));
    tool->adjustSize();
}

// index is -1 when the last tab goes, and it can name a tab without a page; both end with the
// stack disabled. Other methods call this directly to refresh title and enabled state without a
// tab change.
void DialogToolContainer::OnCurToolChanged(int index)
{
    if (CurrentTool()) m_stack->setEnabled(false);
    // In a hidden container the view states are left alone; showEvent sets them.
    if (isVisible())
        for (int other = 0; other < m_stack->count(); ++other)
            if (CTervoTool* tool = AsTool(m_stack->widget(other)); tool && other != index)
                tool->SetViewState(CTervoTool::ViewDocked);
    m_stack->setCurrentIndex(index);
    bool usable = false;
    if (CTervoTool* tool = AsTool(m_stack->widget(index))) {
        if (isVisible()) tool->SetViewState(CTervoTool::ViewShown);
        setWindowTitle(ToolTitle(tool));
        // A kind that works offline is usable without a client: an editor stays enabled after a
        // disconnect, while a terminal is shown disabled.
        usable = WorksOffline(m_kind) || tool->IsClientConnected();
    }
    m_stack->setEnabled(usable);
    if (m_kind == ToolKindViewer) adjustSize();
    // Focus is set only in the active window, so a status change in the background does not pull
    // the keyboard over.
    if (usable && isActiveWindow())
        if (CTervoTool* tool = CurrentTool()) tool->setFocus(Qt::OtherFocusReason);
}

void DialogToolContainer::OnCloseTool(int index)
{
    if (index < 0) return;
    QWidget* widget = m_stack->widget(index);
    CTervoTool* tool = AsTool(widget);
    // Asks the tool before anything is changed; a refusal leaves page, tab and lists as they were.
    if (tool && !tool->SetViewState(CTervoTool::ViewHidden)) return;
    // Page first, then tab, for the same reason as in FloatTool.
    if (widget) m_stack->removeWidget(widget);
    m_tabBar->RemoveToolTab(index);
    if (tool) {
        tool->SetViewState(CTervoTool::ViewHidden);
        tool->hide();
        // The object and its connections live on; StartTool puts this same instance back.
        m_closedTools << tool;
    } else if (widget) {
        widget->deleteLater();
    }
    // An empty container has nothing to show: it goes, as it does when its pages go.
    if (m_stack->count() == 0) hide();
}

void DialogToolContainer::OnCloseTool(QWidget* widget)
{
    if (CTervoTool* tool = AsTool(widget)) CloseToolOfConnection(tool->GetConnectionStatus());
}

void DialogToolContainer::OnToolUndock(int index, QPoint globalPosition)
{
    if (index < 0) return;
    CTervoTool* tool = AsTool(m_stack->widget(index));
    if (!tool) return;
    FloatTool(tool);
    // FloatTool has removed the tab, so index is stale from here on and only the tool pointer may
    // be used.
    tool->BeginWindowDrag(globalPosition);
}

void DialogToolContainer::OnCloseFloatTool(QWidget* widget)
{
    CTervoTool* tool = AsTool(widget);
    if (!tool) return;
    if (m_floatingTools.contains(tool)) {
        // A tool that must keep its window (unsaved work) stays floating, as a docked one stays.
        if (!tool->SetViewState(CTervoTool::ViewHidden)) return;
        m_floatingTools.removeAll(tool);
        DisconnectPlaceSignals(tool);
        tool->hide();
        // A tool parked from floating has no parent, so this list is how the destructor finds it.
        m_closedTools << tool;
        return;
    }
    // A tool that is already closed is in neither place and falls through without effect.
    int docked = m_stack->indexOf(tool);
    if (docked >= 0) OnCloseTool(docked);
}

void DialogToolContainer::OnRedockFloatTool(QWidget* widget)
{
    CTervoTool* tool = AsTool(widget);
    if (!tool) return;
    m_floatingTools.removeAll(tool);
    disconnect(tool, &CTervoTool::FireRedockFloatTool, this, nullptr);
    // Qt::Widget clears the dialog flags set in FloatTool, so the tool can be a page again.
    tool->setParent(this, Qt::Widget);
    tool->SetFloating(false);
    tool->show();
    // The page is appended before its tab exists, so the currentChanged raised by InsertToolTab
    // finds it.
    int index = m_stack->addWidget(tool);
    m_tabBar->InsertToolTab(index, tool);
    ConnectPlaceSignals(tool);
    ShowDocked();
    // Brings the appended tool to its place: with order 1, 2, 3 and window 2 redocked, the pages
    // go from 1, 3, 2 to 1, 2, 3.
    SetWindowOrder(m_windowOrder);
    QApplication::setActiveWindow(this);
}

void DialogToolContainer::OnRequestWindowOrder(CTervoTool* tool)
{
    if (tool) tool->SetWindowOrder(m_windowOrder);
}

void DialogToolContainer::OnToolAdjustWindow()
{
    adjustSize();
}

// Tools announce moves of their own window; the container keeps its place.
void DialogToolContainer::OnBackupWindowPos() {}

void DialogToolContainer::OnRestoreWindowPos() {}

void DialogToolContainer::OnToolEvent(int type, QString module)
{
    int sourceKind = ToolKindNone;
    int sourceWindow = -1;
    int targetKind = ToolKindNone;
    int targetWindow = -1;
    ParseToolLink(module, sourceKind, sourceWindow, targetKind, targetWindow);
    if (targetKind != m_kind) return;
    CTervoTool* tool = DockedTool(targetWindow);
    bool docked = tool != nullptr;
    if (!tool) tool = FloatingTool(targetWindow);
    if (!tool) {
        // The launcher starts the tool within this call.
        emit FireStartToolWindow(targetKind, targetWindow);
        // Looked up again because the signal hands back no tool; if none has appeared, the event
        // is dropped.
        tool = DockedTool(targetWindow);
        docked = tool != nullptr;
        if (!tool) tool = FloatingTool(targetWindow);
    }
    if (!tool) return;
    tool->OnToolEvent(type, module);
    // The tool's own status is applied again just to make its tab current and refresh the
    // container; a floating tool is not raised.
    if (docked) ApplyConnectionStatus(tool->GetConnectionStatus());
}

// The suffix test ignores case, so a path ending in .VXR passes. The current docked editor gets
// the file, else the first floating one; with neither, the message is dropped.
void DialogToolContainer::OnExternalMessage(QString message)
{
    if (m_kind != ToolKindEditor || !message.endsWith(kProgramSuffix, Qt::CaseInsensitive)) return;
    if (auto* editor = qobject_cast<ToolEditor*>(m_stack->currentWidget())) {
        editor->OpenFilePath(message);
        return;
    }
    for (QWidget* widget : m_floatingTools)
        if (auto* editor = qobject_cast<ToolEditor*>(widget)) {
            editor->activateWindow();
            editor->raise();
            editor->OpenFilePath(message);
            return;
        }
}

void DialogToolContainer::SaveContainerSettings(QString profile, QList<ConnectionEntry> entries,
                                                bool write)
{
    // Kept even when nothing is written, because StartTool restores a new tool's settings from
    // this group.
    m_profileGroup = profile;
    auto toolOf = [this](int window) {
        CTervoTool* tool = FloatingTool(window);
        if (!tool) tool = DockedTool(window);
        return tool ? tool : ClosedTool(window);
    };
    if (write) {
        SettingsAccess settings;
        settings.beginGroup(profile);
        settings.beginGroup(ToolKindKey(m_kind));
        settings.setValue(QStringLiteral("ContainerGeometry"), saveGeometry());
        settings.setValue(QStringLiteral("ContainerState"), saveState(kContainerStateVersion));
        // Elements are keyed by position in entries, not by window number, so a restore needs the
        // entries in the same order.
        settings.beginWriteArray(QStringLiteral("Windows"), entries.size());
        for (int index = 0; index < entries.size(); ++index) {
            settings.setArrayIndex(index);
            CTervoTool* tool = toolOf(entries.at(index).window);
            // A closed tool is stored as not open, but toolOf still finds it, so its own settings
            // are saved in the last loop.
            bool open = tool && !m_closedTools.contains(tool);
            settings.setValue(QStringLiteral("Enabled"), open);
            if (tool) settings.setValue(QStringLiteral("Float"), m_floatingTools.contains(tool));
        }
        settings.endArray();
        settings.endGroup();
        settings.endGroup();
        settings.sync();
    }
    for (int index = 0; index < entries.size(); ++index)
        if (CTervoTool* tool = toolOf(entries.at(index).window))
            tool->SaveWindowSettings(profile, index, entries, true);
}

void DialogToolContainer::RestoreContainerSettings(QString profile, QList<ConnectionEntry> entries,
                                                   QList<ChannelRecord> channels, bool read)
{
    m_profileGroup = profile;
    auto openTool = [this](int window) {
        CTervoTool* tool = FloatingTool(window);
        return tool ? tool : DockedTool(window);
    };
    // With read false only the last loop runs: the tools' own settings are restored, while the
    // geometry and the set of open tools stay.
    if (read) {
        SettingsAccess settings;
        settings.beginGroup(profile);
        settings.beginGroup(ToolKindKey(m_kind));
        restoreGeometry(settings.value(QStringLiteral("ContainerGeometry")).toByteArray());
        restoreState(settings.value(QStringLiteral("ContainerState")).toByteArray(),
                     kContainerStateVersion);
        settings.beginReadArray(QStringLiteral("Windows"));
        // Counts entries, not stored elements; an entry beyond the stored ones reads as not
        // enabled and not floating through the defaults.
        for (int index = 0; index < entries.size(); ++index) {
            settings.setArrayIndex(index);
            int window = entries.at(index).window;
            CTervoTool* tool = openTool(window);
            const ChannelRecord* channel = nullptr;
            for (const ChannelRecord& record : channels)
                if (record.status.window == window) {
                    channel = &record;
                    break;
                }
            bool enabled = settings.value(QStringLiteral("Enabled"), false).toBool();
            bool floating = settings.value(QStringLiteral("Float"), false).toBool();
            if (!channel) continue;
            // An entry stored as not open gets its tool here as well; it is asked to close again
            // further down and then waits in m_closedTools, where StartTool finds it.
            if (!tool) {
                StartTool(channel->status, channel->client, channel->worker);
                tool = DockedTool(window);
            }
            if (floating && tool && !m_floatingTools.contains(tool)) {
                FloatTool(tool);
                tool->show();
            }
            if (!enabled) {
                if (!tool) continue;
                CloseToolOfConnection(tool->GetConnectionStatus());
            }
            if (tool) {
                tool->SetConnected(true);
                // Docked tools are left hidden here; showEvent turns them to shown or docked when
                // the container appears.
                tool->SetViewState(CTervoTool::ViewHidden);
            }
        }
        settings.endArray();
        settings.endGroup();
        settings.endGroup();
    }
    // Runs once the tools are in place; parked ones are skipped, as openTool does not look into
    // m_closedTools.
    for (int index = 0; index < entries.size(); ++index)
        if (CTervoTool* tool = openTool(entries.at(index).window))
            tool->RestoreWindowSettings(profile, index, entries, true);
}

// Closing the window hides every docked tool: each is asked first, and one that refuses keeps
// the window open, with every tool's view state as it was.
void DialogToolContainer::closeEvent(QCloseEvent* event)
{
    // States are recorded before the first request, because a tool that agrees is already hidden
    // by the time another one refuses. Floating tools are not asked, since their windows do not
    // close with this one.
    QList<QPair<CTervoTool*, int>> recorded;
    for (int index = 0; index < m_stack->count(); ++index)
        if (CTervoTool* tool = AsTool(m_stack->widget(index)))
            recorded.append({tool, tool->GetViewState()});
    bool refused = false;
    // Every tool is asked, also after a refusal: each may need to ask its user.
    for (const auto& entry : recorded)
        if (!entry.first->SetViewState(CTervoTool::ViewHidden)) refused = true;
    if (refused) {
        for (const auto& entry : recorded)
            entry.first->SetViewState(entry.second);
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Shown again after its window was closed: the current tab's tool is seen again, the other
// docked tools are docked and unseen.
void DialogToolContainer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, such as a restore from minimized, and change
    // no view state.
    if (event->spontaneous()) return;
    for (int index = 0; index < m_stack->count(); ++index)
        if (CTervoTool* tool = AsTool(m_stack->widget(index));
            tool && tool->GetViewState() == CTervoTool::ViewHidden)
            tool->SetViewState(index == m_stack->currentIndex() ? CTervoTool::ViewShown
                                                                : CTervoTool::ViewDocked);
}

bool DialogToolContainer::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        if (CTervoTool* tool = CurrentTool()) tool->setFocus(Qt::OtherFocusReason);
    return QMainWindow::event(event);
}

void DialogToolContainer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QMainWindow::changeEvent(event);
}

void DialogToolContainer::moveEvent(QMoveEvent* event)
{
    // A shift by 5 to the right from (10,20) reads "Move: (10,20) -> (15,20)".
    m_traceLabel->setText(QStringLiteral("Move: (%1,%2) -> (%3,%4)")
                              .arg(event->oldPos().x())
                              .arg(event->oldPos().y())
                              .arg(event->pos().x())
                              .arg(event->pos().y()));
    QMainWindow::moveEvent(event);
}

void DialogToolContainer::resizeEvent(QResizeEvent* event)
{
    m_traceLabel->setText(QStringLiteral("Resize: (%1,%2) -> (%3,%4)")
                              .arg(event->oldSize().width())
                              .arg(event->oldSize().height())
                              .arg(event->size().width())
                              .arg(event->size().height()));
    QMainWindow::resizeEvent(event);
}
