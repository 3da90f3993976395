/*
 * Runs the main window: a tab bar and a page stack hold the connections, and one top-level
 * container per tool kind holds the tools. Tab i and stack widget i belong together, with "+"
 * matching the hint label at the end, so each insertion, move or removal is made in both. A page's
 * connection status, with its window id, tells the containers whose tools are meant. Page signals
 * lead to OnClientInfoChanged or OnDeviceInfoChanged, which pass the news to every container. Two
 * flags, driven by mouse and activation events, decide whether the launcher or the last used
 * container gets the focus back.
 */
#include "shell/launcher/MainLauncher.h"

#include "ui_MainLauncher.h"

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "framework/CHelpLauncher.h"
#include "framework/CTervoTool.h"
#include "framework/CToolEvent.h"
#include "framework/ProductInfo.h"
#include "framework/ToolLink.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/platform/DocumentsFolder.h"
#include "shell/platform/WindowActivation.h"
#include "settings/ProfileFolders.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"
#include "shell/dialogs/DialogProfile.h"
#include "framework/preferences/DialogToolProperty.h"
#include "settings/ToolSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kHintMinimumSize = 10;
constexpr int kScreenFraction = 20;
constexpr int kLargeIconSize = 30;
constexpr int kSmallIconSize = 20;
constexpr int kButtonSpacing = 2;
constexpr int kButtonGroupGap = 10;         // between the Profile Manager and the Preferences
constexpr int kLeastContainerHeight = 240;  // a new container beside the launcher is no shorter
const QString kProgramSuffix = QStringLiteral(".vxr");

// One counter for the program: a page's window id is never reused.
int NextWindowId()
{
    static int nextWindow = 1;
    return nextWindow++;
}

}  // namespace

// Stops early, after a message, when the service cannot be reached: the window then has no hint,
// page, signal connection or application event filter, and m_serviceAvailable is not set.
MainLauncher::MainLauncher(QWidget* parent)
    : QMainWindow(parent), m_tabBar(new CMainTabBar(this)), m_pageStack(new QStackedWidget(this)),
      m_browser(std::make_unique<FrameConnect>()),
      m_helpLauncher(std::make_unique<CHelpLauncher>(kHelpPort)),
      m_baseTitle(ProductInfo::NameAndVersion()), m_ui(std::make_unique<Ui::MainLauncher>())
{
    // Made before the early return below, because the destructor calls into every container
    // without a null check.
    for (auto& container : m_containers)
        container = std::make_unique<DialogToolContainer>();
    m_activationTimer.setSingleShot(true);
    m_titleBarTimer.setSingleShot(true);

    m_ui->setupUi(this);
    setWindowTitle(m_baseTitle);
    // CustomizeWindowHint switches off the default decorations, so the window gets just those
    // listed here, which leaves out a maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    if (!m_browser->IsServiceConnected()) {
        QMessageBox::critical(
            this, ProductInfo::Name(),
            tr("Failed to connect to server.  Please make sure Tervo Service is running."),
            QMessageBox::Ok);
        return;
    }
    m_serviceAvailable = true;

    auto* hint = new QLabel(tr("Click \"+\" to connect to controller"), m_pageStack);
    hint->setMinimumSize(kHintMinimumSize, kHintMinimumSize);
    hint->setAlignment(Qt::AlignCenter);
    // The hint must stay the last widget of the stack, as "+" is the last tab: pages are inserted
    // before it, PageCount subtracts it, and selecting the index of "+" shows it.
    m_pageStack->addWidget(hint);
    m_pageStack->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_tabBar->setMovable(true);
    m_ui->MainLayout->addWidget(m_tabBar, 0, 0, 1, 1);
    m_ui->MainLayout->addWidget(m_pageStack, 1, 0, 1, 1);
    // The page takes the width; the launcher's own buttons keep theirs (ArrangeButtonRows puts
    // them under the page when both rows do not fit in one line).
    m_ui->MainLayout->setColumnStretch(0, 1);
    m_ui->LauncherButtons->SetSpacings(kButtonSpacing, 0);
    for (QToolButton* button : {m_ui->ToolWindowCascade, m_ui->ToolWindowStack,
                                m_ui->ToolWindowSplitStack, m_ui->ToolProfileManager})
        m_ui->LauncherButtons->AddWidget(button);
    m_ui->LauncherButtons->AddSpace(kButtonGroupGap);
    for (QToolButton* button : {m_ui->ToolSetting, m_ui->ToolHelp})
        m_ui->LauncherButtons->AddWidget(button);
    SetUpContainers();

    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One twentieth of the free screen area from the origin: a 1920 by 1040 area gives the
    // position 96, 52.
    move(screen.width() / kScreenFraction, screen.height() / kScreenFraction);
    UpdateTitle();
    // The first page is made before the tab bar's signals are connected, so the launcher does not
    // hear its tab become current; OnCurConnChanged is therefore called by hand.
    CreatePage(-1, QString(), false);
    OnCurConnChanged(0);

    connect(m_tabBar, &QTabBar::currentChanged, this, &MainLauncher::OnCurConnChanged);
    connect(m_tabBar, &CMainTabBar::FireCreateNewTab, this, &MainLauncher::OnStartConn);
    connect(m_tabBar, &CMainTabBar::FireTabClosing, this, &MainLauncher::OnCloseConn);
    connect(m_tabBar, &QTabBar::tabMoved, this, &MainLauncher::OnMoveConn);
    connect(m_browser.get(), &CConnFrame::FireSelectChanged, this,
            &MainLauncher::OnConnectWindowSelect);
    connect(m_browser.get(), &CConnFrame::FireSelectCancelled, this,
            &MainLauncher::OnConnectWindowAbort);
    connect(&m_activationTimer, &QTimer::timeout, this, &MainLauncher::OnMainWindowActivate);
    connect(&m_titleBarTimer, &QTimer::timeout, this, &MainLauncher::OnTitleBarActive);

    // Brings the tab captions and the containers' window order up to date once, for the page made
    // before the connections existed.
    OnClientInfoChanged();
    SuiteDocumentsFolder();
    LoadStartupProfile();
    // Read only after LoadStartupProfile, which can set m_currentProfile; read earlier, the
    // settings could belong to another profile.
    ToolSettings settings = LoadToolSettings(m_currentProfile);
    ApplyLargeIcon(settings.LauncherLargeIcon);
    m_ui->MainLayout->invalidate();
    OnMinHeight();
    // A filter on the application object sees the events of all objects in its thread, which is
    // how eventFilter gets the tool events addressed to qApp.
    qApp->installEventFilter(this);
}

MainLauncher::~MainLauncher()
{
    // Filters and connections are cut first, so that events and signals raised while the
    // containers hide and drop their tools no longer reach a launcher that is being destroyed.
    qApp->removeEventFilter(this);
    for (auto& container : m_containers) {
        container->removeEventFilter(this);
        container->hide();
        disconnect(container.get(), nullptr, this, nullptr);
    }
    disconnect(m_tabBar, nullptr, this, nullptr);
    disconnect(m_browser.get(), nullptr, this, nullptr);
    // Pages go before the containers, whose tools hold pointers to the pages' clients: the
    // containers drop their tools first.
    for (auto& container : m_containers)
        container->SetWindowOrder({});
    // A separate loop, so that every container has received its empty order before the first one
    // is destroyed.
    for (auto& container : m_containers)
        container.reset();
}

// The array position is the tool kind: Container, RecordViewStates and RestoreViewStates index by
// it, so the kind set here must match the slot.
void MainLauncher::SetUpContainers()
{
    for (int kind = 0; kind < kToolKindCount; ++kind) {
        DialogToolContainer* container = m_containers[kind].get();
        container->SetToolKind(kind);
        container->setWindowTitle(ToolKindTitle(kind));
        container->hide();
        container->installEventFilter(this);
        connect(container, &DialogToolContainer::FireRequestCmdChannel, this,
                &MainLauncher::OnRequestCmdChannel);
        connect(container, &DialogToolContainer::FireRequestAllChannel, this,
                &MainLauncher::OnRequestAllChannel);
        connect(container, &DialogToolContainer::FireRequestPropertyWindow, this,
                &MainLauncher::OnShowPropertyWindow);
        connect(container, &DialogToolContainer::FireStartToolWindow, this,
                &MainLauncher::OnStartToolWindow);
    }
}

// Loads the startup profile if it exists; otherwise creates it with default settings. Either way a
// failed write is reported once, at the end, through the same check object.
void MainLauncher::LoadStartupProfile()
{
    SettingsWriteCheck check;
    QString name = StartupProfile();
    if (ProfileExists(name)) {
        // By its group: the default profile's stored name is empty, which names the whole file.
        QString group = ProfileGroupName(name);
        // Without auto-load the profile is still loaded, but with an empty connection list.
        OnLoadProfile(group, ProfileAutoLoad(group) ? ProfileConnections(group) : QStringList());
        ReportProfileWriteFailure(check);
        return;
    }
    // Set before the new profile is written, because each call in the block below takes the
    // profile's name from it.
    m_currentProfile = ProfileGroupName(name);
    {
        // Groups the startup name, the auto-load flag, the tool settings and the saved profile
        // under one Commit. The last write must stay above that call to belong to it.
        SettingsTransaction transaction;
        SetStartupProfile(m_currentProfile);
        SetProfileAutoLoad(m_currentProfile, true);
        ToolSettings defaults;
        defaults.DefaultFolder = SuiteDocumentsFolder();
        SaveToolSettings(m_currentProfile, defaults);
        OnSaveProfile(m_currentProfile);
        transaction.Commit();
    }
    ReportProfileWriteFailure(check);
}

// Gives null for a kind outside 0 to kToolKindCount - 1, so callers can pass a kind taken from an
// event or from m_lastActiveKind and test the result.
DialogToolContainer* MainLauncher::Container(int kind) const
{
    return kind >= 0 && kind < kToolKindCount ? m_containers[kind].get() : nullptr;
}

// Null both for an index outside the stack and for the hint label, which the cast rejects; callers
// have to test for it.
WidgetTervoDashBoard* MainLauncher::Page(int index) const
{
    return qobject_cast<WidgetTervoDashBoard*>(m_pageStack->widget(index));
}

WidgetTervoDashBoard* MainLauncher::CurrentPage() const
{
    return qobject_cast<WidgetTervoDashBoard*>(m_pageStack->currentWidget());
}

// The hint label is not a page: three widgets mean two pages. Before the hint is added the result
// is -1, and the loops that run up to PageCount then do nothing.
int MainLauncher::PageCount() const
{
    return m_pageStack->count() - 1;
}

void MainLauncher::UpdateTitle()
{
    if (m_currentProfile.isEmpty())
        setWindowTitle(m_baseTitle + QStringLiteral(" - Default Profile"));
    else
        setWindowTitle(m_baseTitle + QStringLiteral(" - ") + m_currentProfile +
                       QStringLiteral(" Profile"));
}

void MainLauncher::ApplyLargeIcon(bool large)
{
    int side = large ? kLargeIconSize : kSmallIconSize;
    for (QToolButton* button :
         {m_ui->ToolWindowCascade, m_ui->ToolWindowStack, m_ui->ToolWindowSplitStack,
          m_ui->ToolProfileManager, m_ui->ToolSetting, m_ui->ToolHelp}) {
        button->setIconSize(QSize(side, side));
        button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    }
    // The layout is recalculated at once, so that the size hints FitWidthToScreen reads already
    // count the new icon size and button style.
    m_ui->MainLayout->activate();
    FitWidthToScreen();
}

// A negative index asks for a new tab as well as a page; otherwise the tab bar has already
// inserted the tab at that index and only the page is added. The new page becomes the current one.
WidgetTervoDashBoard* MainLauncher::CreatePage(int index, QString tabText, bool openBrowser,
                                               QString)
{
    ToolSettings settings = LoadToolSettings(m_currentProfile);
    if (index < 0) {
        // The index of "+" is where the new tab goes: with two connection tabs "+" is at 2, so the
        // new tab takes 2 and "+" moves to 3.
        index = m_tabBar->count() - 1;
        m_tabBar->insertTab(index, tabText);
        m_tabBar->AddCloseButton(index);
    }
    auto* page = new WidgetTervoDashBoard(this);
    page->SetProfileName(m_currentProfile);
    page->SetMessageLimits(settings.MessageBufferSize, settings.MessageRate);
    page->SetLargeIcons(settings.LauncherLargeIcon);
    ConnectionStatus status;
    status.Reset();
    // This id, not the tab index, identifies the connection from now on, since tabs can be dragged
    // to other places.
    status.window = NextWindowId();
    page->SetConnectionStatus(status);
    m_pageStack->insertWidget(index, page);
    m_pageStack->setCurrentIndex(index);
    // The caption comes from the page's status and replaces any tabText given to insertTab.
    m_tabBar->setTabText(index, page->GetConnectionStatus().DisplayText());
    ConnectPage(page);
    ConnectCurrentPageTools();
    // Comes after ConnectPage, so that signals the page sends while opening the window reach the
    // launcher.
    if (openBrowser) page->OpenConnectWindow();
    return page;
}

void MainLauncher::ConnectCurrentPageTools()
{
    // Only the current page's tool buttons reach the launcher.
    for (int index = 0; index < PageCount(); ++index)
        if (WidgetTervoDashBoard* page = Page(index))
            disconnect(page, &WidgetTervoDashBoard::FireStartTool, this,
                       &MainLauncher::OnStartTool);
    // Connecting without the disconnects above would add a second connection on each call, and one
    // click would then run OnStartTool twice. Every change of the current page must be followed by
    // this method.
    if (WidgetTervoDashBoard* current = CurrentPage())
        connect(current, &WidgetTervoDashBoard::FireStartTool, this, &MainLauncher::OnStartTool);
}

void MainLauncher::ConnectPage(WidgetTervoDashBoard* page)
{
    connect(page, &WidgetTervoDashBoard::FireClientInfoChanged, this,
            &MainLauncher::OnClientInfoChanged);
    connect(page, &WidgetTervoDashBoard::FireDeviceInfoChanged, this,
            &MainLauncher::OnDeviceInfoChanged);
    connect(page, &WidgetTervoDashBoard::FireOpenConnectWindow, this,
            &MainLauncher::OnOpenConnectWindow);
    connect(page, &WidgetTervoDashBoard::FireDisconnect, this, &MainLauncher::OnActivateLastTool);
    connect(page, &WidgetTervoDashBoard::FireReconnect, this, &MainLauncher::OnActivateLastTool);
    connect(page, &WidgetTervoDashBoard::FireAbort, this, &MainLauncher::OnActivateLastTool);
}

void MainLauncher::DisconnectPage(WidgetTervoDashBoard* page)
{
    // The null signal matches all of the page's signals to the launcher, including FireStartTool,
    // which ConnectCurrentPageTools may have connected.
    disconnect(page, nullptr, this, nullptr);
}

// Settles the place of the button rows first, because the height that fits depends on whether they
// stand beside the page or under it.
void MainLauncher::OnMinHeight()
{
    ArrangeButtonRows(width());
    resize(width(), FittingHeight(width()));
}

void MainLauncher::ArrangeButtonRows(int width)
{
    // Beside the page when both rows fit on one line; else under it, so that each row has the
    // launcher's whole width to wrap in.
    QGridLayout* layout = m_ui->MainLayout;
    const QMargins margins = layout->contentsMargins();
    // With margins of 9 on each side, a page hint of 400, a spacing of 6 and buttons of 176, the
    // sum is 600: the buttons stand beside the page at width 600 and go under it at 599.
    const int besideWidth = margins.left() + m_pageStack->sizeHint().width() +
                            layout->horizontalSpacing() +
                            m_ui->LauncherButtons->sizeHint().width() + margins.right();
    const bool beside = width >= besideWidth;
    // Nothing is moved when the place stays the same, so repeated resizing does not rebuild the
    // layout.
    if (beside == m_buttonsBesidePage) return;
    m_buttonsBesidePage = beside;
    layout->removeWidget(m_ui->LauncherButtons);
    if (beside)
        layout->addWidget(m_ui->LauncherButtons, 1, 1, 1, 1);
    else
        layout->addWidget(m_ui->LauncherButtons, 2, 0, 1, 1, Qt::AlignRight);
}

QRect MainLauncher::AvailableScreen() const
{
    // The screen holding the window's centre counts; when the centre lies on no screen, the
    // primary one is used.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    return (screen != nullptr ? screen : QGuiApplication::primaryScreen())->availableGeometry();
}

// Gives the height the layout needs at this width, with wrapped button rows included, but never
// less than the layout's minimum.
int MainLauncher::FittingHeight(int width) const
{
    // The central widget is the whole window: the launcher has no menu, tool or status bar.
    QLayout* layout = m_ui->MainLayout;
    const int central = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : 0;
    return std::max(central, layout->totalMinimumSize().height());
}

// Widens the window to its size hint as far as the screen to its right allows. The minimum width
// wins over the available room, and the height is left alone.
void MainLauncher::FitWidthToScreen()
{
    const QRect available = AvailableScreen();
    const int border = frameGeometry().width() - width();
    // QRect::right is the last pixel inside, hence the + 1. With a screen from 0 to 1919, the
    // frame at 96 and a border of 2, the room is 1920 - 96 - 2 = 1822.
    const int room =
        available.right() + 1 - std::max(frameGeometry().left(), available.left()) - border;
    const int wanted = std::max(width(), sizeHint().width());
    resize(std::max(minimumSizeHint().width(), std::min(wanted, room)), height());
}

void MainLauncher::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A narrower launcher wraps its button rows: it grows in height to show them, and a wider
    // one gives the height back.
    if (event->size().width() != event->oldSize().width()) {
        ArrangeButtonRows(event->size().width());
        const int fitting = FittingHeight(event->size().width());
        // This changes the height alone, so the nested resizeEvent finds equal widths and does not
        // resize again.
        if (fitting != height()) resize(width(), fitting);
    }
}

// Puts the container below the launcher, or above it when there is too little room below. When
// neither side has leastHeight, the container keeps its size and place.
void MainLauncher::PlaceBesideLauncher(DialogToolContainer* container) const
{
    const QRect available = AvailableScreen();
    const QRect launcher = frameGeometry();
    // The container's frame is drawn like the launcher's.
    const int titleBar = geometry().top() - frameGeometry().top();
    const int border = geometry().left() - frameGeometry().left();
    const int frameHeight = titleBar + border;
    const int wantedHeight = container->height() + frameHeight;
    // Shortened, but not to a sliver: that is no place for a tool.
    const int leastHeight = std::max(container->minimumSizeHint().height(),
                                     std::min(container->height(), kLeastContainerHeight)) +
                            frameHeight;
    const int roomBelow = available.bottom() - launcher.bottom();
    const int roomAbove = launcher.top() - available.top();
    int top = 0;
    int height = 0;
    // Take a frame height of 31, a container 600 high and a least height of 271. With 786 pixels
    // below, it gets its full 631 there; with 239 below and 601 above, it goes above, cut to 601.
    if (roomBelow >= leastHeight) {
        top = launcher.bottom() + 1;
        height = std::min(wantedHeight, roomBelow);
    } else if (roomAbove >= leastHeight) {
        height = std::min(wantedHeight, roomAbove);
        top = launcher.top() - height;
    } else {
        return;
    }
    // Lines up with the launcher's left edge and shifts left when the frame would pass the
    // screen's right edge. The outer max keeps the left edge on the screen even for a container
    // wider than it.
    const int frameWidth = container->width() + 2 * border;
    const int left =
        std::max(available.left(), std::min(launcher.left(), available.right() + 1 - frameWidth));
    // resize takes the size without the frame, while move takes the frame's corner, so the frame
    // height is subtracted here only.
    container->resize(container->width(), height - frameHeight);
    container->move(left, top);
}

// Accepts only messages that end in the program suffix, in upper or lower case. A hidden editor
// container is opened through OnStartTool, which also starts the tool for the current page, before
// the message is handed over.
void MainLauncher::OnExternalMsg(QString message)
{
    if (!message.endsWith(kProgramSuffix, Qt::CaseInsensitive)) return;
    DialogToolContainer* editor = Container(ToolKindEditor);
    if (editor->isVisible()) {
        AllowSetForegroundWindow();
        SetForegroundWindow(editor);
    } else {
        OnStartTool(ToolKindEditor);
    }
    editor->OnExternalMessage(message);
}

void MainLauncher::OnLoadStartupVxrFiles()
{
    QStringList files;
    // The member is emptied before the first file is opened, so another call during or after the
    // loop does not open the same files again.
    files.swap(m_startupFiles);
    for (const QString& file : files) {
        QString trimmed = file.trimmed();
        if (!trimmed.isEmpty()) OnExternalMsg(trimmed);
    }
}

// Follows the tab bar: shows the page at the same index, moves the tool button connection to it,
// tells the containers which connection is current and then gives the focus back.
void MainLauncher::OnCurConnChanged(int index)
{
    m_pageStack->setCurrentIndex(index);
    ConnectCurrentPageTools();
    OnAlignActiveClient();
    OnActivateLastTool();
}

void MainLauncher::OnStartConn(int index, QString text)
{
    CreatePage(index, text, true);
}

// Takes one view state per tool kind before the tools are hidden, so that RestoreViewStates can
// undo the hiding when a tool refuses.
MainLauncher::ViewStates MainLauncher::RecordViewStates(const WidgetTervoDashBoard* page) const
{
    ViewStates states{};
    for (int kind = 0; kind < kToolKindCount; ++kind)
        states[kind] = m_containers[kind]->GetToolViewState(page->GetConnectionStatus());
    return states;
}

// Stops at the first container that refuses. Those before it have already hidden their tools, so
// the caller must restore the recorded states after a false result.
bool MainLauncher::HideToolsOfPage(const WidgetTervoDashBoard* page)
{
    for (auto& container : m_containers)
        if (!container->SetToolViewState(page->GetConnectionStatus(), CTervoTool::ViewHidden))
            return false;
    return true;
}

void MainLauncher::RestoreViewStates(const WidgetTervoDashBoard* page, const ViewStates& states)
{
    for (int kind = 0; kind < kToolKindCount; ++kind)
        m_containers[kind]->SetToolViewState(page->GetConnectionStatus(), states[kind]);
}

// Hides the page's tools first, as this is the step that can be refused; only when all agree are
// the page and its tab taken away.
void MainLauncher::OnCloseConn(int index)
{
    if (index < 0) return;
    WidgetTervoDashBoard* page = Page(index);
    if (!page) return;
    ViewStates states = RecordViewStates(page);
    if (!HideToolsOfPage(page)) {
        RestoreViewStates(page, states);
        return;
    }
    DisconnectPage(page);
    // The page leaves the stack before the tab goes, because removeTab can emit currentChanged and
    // OnCurConnChanged then uses the new index on the stack. removeWidget does not delete the
    // page.
    m_pageStack->removeWidget(page);
    if (QWidget* button = m_tabBar->tabButton(index, QTabBar::RightSide))
        disconnect(button, nullptr, m_tabBar, nullptr);
    m_tabBar->removeTab(index);
    m_tabBar->UpdateCloseButtons();
    // The containers receive an order without this page before it is closed, while its client
    // still exists for any tool that has to let go of it.
    OnClientInfoChanged();
    page->Close();
}

void MainLauncher::OnMoveConn(int from, int to)
{
    QWidget* page = m_pageStack->widget(from);
    m_pageStack->removeWidget(page);
    m_pageStack->insertWidget(to, page);
    // Taking the page out and putting it back can change the stack's current widget, so the tab
    // bar's choice is applied again.
    m_pageStack->setCurrentIndex(m_tabBar->currentIndex());
    ConnectCurrentPageTools();
    OnClientInfoChanged();
}

// Shows the container of this kind and starts its tool for the current page's connection. When "+"
// is current there is no page, and the container is shown without a tool being started.
void MainLauncher::OnStartTool(int kind)
{
    DialogToolContainer* container = Container(kind);
    if (!container) return;
    if (!container->isVisible()) {
        // Placed once, at its first showing, unless a profile or an arrangement button placed
        // it already; later the user's place holds.
        if (!m_containerShown[kind] && !container->testAttribute(Qt::WA_Moved))
            PlaceBesideLauncher(container);
        m_containerShown[kind] = true;
        container->show();
    }
    WidgetTervoDashBoard* page = CurrentPage();
    if (!page) return;
    ConnectionStatus status = page->GetConnectionStatus();
    // Controller data and the command states are sent only when StartTool reports true; the rest
    // below runs in either case.
    if (container->StartTool(status, page->GetClient(), page->GetWorker())) {
        container->ApplyDeviceInfo(status, page->GetControllerInfo(), page->GetCommandNameSet());
        page->ResendCmdEnable();
    }
    OnClientInfoChanged();
    container->activateWindow();
    container->raise();
}

// Finds the page by its window id, makes it current and then starts the tool for it. An id that no
// page has is ignored.
void MainLauncher::OnStartToolWindow(int kind, int window)
{
    WidgetTervoDashBoard* current = CurrentPage();
    if (!current || current->GetConnectionStatus().window != window) {
        int found = -1;
        for (int index = 0; index < PageCount() && found < 0; ++index)
            if (WidgetTervoDashBoard* page = Page(index);
                page && page->GetConnectionStatus().window == window)
                found = index;
        if (found < 0) return;
        m_tabBar->setCurrentIndex(found);
        // setCurrentIndex emits currentChanged only on a real change. If the tab was already
        // current but the stack showed something else, the page is brought into line here.
        if (m_pageStack->currentIndex() != found) OnCurConnChanged(found);
    }
    OnStartTool(kind);
}

// Collects the statuses in tab order, refreshes the captions from them and gives every container
// the same list. It must run after each page is added, moved or removed.
void MainLauncher::OnClientInfoChanged()
{
    QList<ConnectionStatus> order;
    for (int index = 0; index < PageCount(); ++index)
        if (WidgetTervoDashBoard* page = Page(index)) {
            order << page->GetConnectionStatus();
            m_tabBar->setTabText(index, order.last().DisplayText());
        }
    for (auto& container : m_containers)
        container->SetWindowOrder(order);
}

void MainLauncher::OnDeviceInfoChanged(QWidget* widget)
{
    auto* page = qobject_cast<WidgetTervoDashBoard*>(widget);
    if (!page) return;
    ControllerInfo info = page->GetControllerInfo();
    ConnectionStatus status = page->GetConnectionStatus();
    CommandNameSet names = page->GetCommandNameSet();
    // Unlike OnStartTool, this goes through all tool kinds, including hidden containers, and
    // applies the data whatever StartTool returns; no container is shown or raised.
    for (auto& container : m_containers) {
        container->StartTool(status, page->GetClient(), page->GetWorker());
        container->ApplyDeviceInfo(status, info, names);
    }
    if (DialogToolContainer* last = Container(m_lastActiveKind))
        last->ApplyConnectionStatus(status);
}

void MainLauncher::OnAlignActiveClient()
{
    WidgetTervoDashBoard* page = CurrentPage();
    if (!page) return;
    for (auto& container : m_containers)
        container->ApplyConnectionStatus(page->GetConnectionStatus());
    if (DialogToolContainer* last = Container(m_lastActiveKind))
        last->ApplyConnectionStatus(page->GetConnectionStatus());
}

QList<ChannelRecord> MainLauncher::ChannelRecords() const
{
    QList<ChannelRecord> records;
    for (int index = 0; index < PageCount(); ++index) {
        WidgetTervoDashBoard* page = Page(index);
        if (page) records << page->GetChannelRecord();
    }
    return records;
}

// Answers the tool directly with the records of the windows it asked for, in tab order. Ids that
// belong to no page add nothing, so the list may be shorter or empty.
void MainLauncher::OnRequestCmdChannel(CTervoTool* tool, QList<int> windows)
{
    if (!tool) return;
    QList<ChannelRecord> kept;
    for (const ChannelRecord& record : ChannelRecords())
        if (windows.contains(record.status.window)) kept << record;
    tool->ApplyCommandChannels(kept);
}

void MainLauncher::OnRequestAllChannel(CTervoTool* tool)
{
    if (tool) tool->ApplyCommandChannels(ChannelRecords());
}

void MainLauncher::OnOpenConnectWindow()
{
    m_browser->show();
    m_browser->InitConnectWindow();
}

void MainLauncher::OnConnectWindowAbort()
{
    m_browser->hide();
    OnActivateLastTool();
}

// Only the first selected entry is opened, on the current page. An empty selection just hides the
// window and gives the focus back.
void MainLauncher::OnConnectWindowSelect()
{
    m_browser->hide();
    QList<ConnectionSelection> selection = m_browser->GetSelectionList();
    if (WidgetTervoDashBoard* page = CurrentPage()) {
        if (!selection.isEmpty()) page->OpenEntry(selection.first());
        OnActivateLastTool();
    }
}

// Runs when the launcher has stayed active for the delay without a mouse press on it, for instance
// after a switch by keyboard; from then on it counts as the window in use.
void MainLauncher::OnMainWindowActivate()
{
    m_launcherActive = true;
    m_titleBarLatch = false;
}

void MainLauncher::OnTitleBarActive()
{
    m_titleBarLatch = true;
}

// Gives the focus to the launcher if it was the window in use, otherwise to the container
// activated last. With no valid last kind, no window is chosen.
void MainLauncher::OnActivateLastTool()
{
    AllowSetForegroundWindow();
    if (m_launcherActive)
        SetForegroundWindow(this);
    else if (DialogToolContainer* last = Container(m_lastActiveKind))
        SetForegroundWindow(last);
}

QList<DialogToolContainer*> MainLauncher::ShownContainers() const
{
    QList<DialogToolContainer*> shown;
    // Runs from the highest kind down: callers raise the containers in this order, so the lowest
    // kind is raised last and ends up on top.
    for (int kind = kToolKindCount - 1; kind >= 0; --kind)
        if (m_containers[kind]->isVisible()) shown << m_containers[kind].get();
    return shown;
}

QPoint MainLauncher::FrameBottomLeft() const
{
    QRect frame = frameGeometry();
    return QPoint(frame.left(), frame.bottom());
}

void MainLauncher::StackAt(DialogToolContainer* container, QPoint position)
{
    container->raise();
    container->move(position);
}

// setupUi connects this slot by its name, as it does the other on_..._clicked slots, so the object
// name in the form and the slot name must change together.
void MainLauncher::on_ToolWindowCascade_clicked()
{
    QList<DialogToolContainer*> shown = ShownContainers();
    for (DialogToolContainer* container : shown) {
        container->SetToolKind(container->GetToolKind());
        // The minimized and maximized states are cleared first, as the containers have to be in
        // their normal state for the new position to show.
        container->setWindowState(container->windowState() &
                                  ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
    if (shown.isEmpty()) return;
    // The title bar's height: the step that leaves each title bar visible.
    int step = geometry().top() - frameGeometry().top();
    QPoint corner = FrameBottomLeft();
    // With a step of 30 and the corner at 96, 253, the containers go to 96, 253, then 126, 283,
    // then 156, 313.
    for (int n = 0; n < shown.size(); ++n)
        StackAt(shown.at(n), corner + QPoint(n * step, n * step));
    OnActivateLastTool();
}

void MainLauncher::on_ToolWindowStack_clicked()
{
    for (DialogToolContainer* container : ShownContainers())
        StackAt(container, FrameBottomLeft());
    OnActivateLastTool();
}

// Puts the terminal and source containers in a left column under the launcher and all others in a
// column to their right; within a column they lie on top of each other.
void MainLauncher::on_ToolWindowSplitStack_clicked()
{
    QList<DialogToolContainer*> shown = ShownContainers();
    for (DialogToolContainer* container : shown)
        container->SetToolKind(container->GetToolKind());
    auto inLeftColumn = [](const DialogToolContainer* container) {
        return container->GetToolKind() == ToolKindTerminal ||
               container->GetToolKind() == ToolKindSource;
    };
    int leftWidth = 0;
    bool rightUsed = false;
    for (DialogToolContainer* container : shown) {
        // The widest left container sets the column: widths of 500 and 640 make the right column
        // start 640 pixels from the corner, so it covers neither.
        if (inLeftColumn(container))
            leftWidth = qMax(leftWidth, container->frameGeometry().width());
        else
            rightUsed = true;
    }
    bool leftUsed = std::any_of(shown.begin(), shown.end(), inLeftColumn);
    // With one column empty there is nothing to split, and all containers are stacked at the
    // launcher's corner.
    if (!leftUsed || !rightUsed) {
        on_ToolWindowStack_clicked();
        return;
    }
    QPoint corner = FrameBottomLeft();
    for (DialogToolContainer* container : shown)
        StackAt(container, inLeftColumn(container) ? corner : corner + QPoint(leftWidth, 0));
    OnActivateLastTool();
}

// The Preferences dialog writes the profile's record itself; what the launcher does is hand the
// saved values to the pages, the containers and its own buttons. While it is open, a format
// change reaches the tools at once through FireApplySetting.
void MainLauncher::OnShowPropertyWindow(int page, QPoint)
{
    DialogToolProperty dialog(m_currentProfile, page);
    const QMetaObject::Connection applying = connect(&dialog, &DialogToolProperty::FireApplySetting,
                                                     this, &MainLauncher::OnApplyPropertyFormat);
    const int result = dialog.exec();
    disconnect(applying);
    // Only an accepted dialog hands on its settings. Formats already applied while it was open are
    // not taken back here on a cancel.
    if (result == QDialog::Accepted) ApplyPreferences(dialog.Settings());
    OnActivateLastTool();
}

void MainLauncher::ApplyPreferences(const ToolSettings& settings)
{
    for (int index = 0; index < PageCount(); ++index) {
        WidgetTervoDashBoard* page = Page(index);
        if (page == nullptr) continue;
        page->SetMessageLimits(settings.MessageBufferSize, settings.MessageRate);
        page->SetLargeIcons(settings.LauncherLargeIcon);
    }
    for (auto& container : m_containers)
        container->ApplyHelperOptions(settings.EnableAutoComplete, settings.EnableVxrHelper);
    ApplyLargeIcon(settings.LauncherLargeIcon);
    // Delayed, so that the event loop can lay out the pages and buttons with their new icon size
    // before the height is measured.
    QTimer::singleShot(kMinHeightDelayMs, this, &MainLauncher::OnMinHeight);
    for (int index = 0; index < PageCount(); ++index) {
        if (WidgetTervoDashBoard* page = Page(index))
            page->ApplyOfflineDevice(settings.OfflineDevice);
    }
}

void MainLauncher::OnApplyPropertyFormat()
{
    for (auto& container : m_containers)
        container->ApplyToolPreferences();
}

void MainLauncher::on_ToolSetting_clicked()
{
    OnShowPropertyWindow(kGeneralPreferencesPage, QPoint());
}

void MainLauncher::on_ToolProfileManager_clicked()
{
    QStringList pageNames;
    for (int index = 0; index < PageCount(); ++index) {
        if (const WidgetTervoDashBoard* page = Page(index))
            pageNames << page->GetConnectionStatus().DisplayText();
    }
    DialogProfile dialog(m_currentProfile, pageNames);
    // Saving and changing profiles reach the launcher only while the dialog runs; both connections
    // are dropped before the focus is given back.
    const QMetaObject::Connection saving =
        connect(&dialog, &DialogProfile::FireSaveProfile, this, &MainLauncher::OnSaveProfile);
    const QMetaObject::Connection changing =
        connect(&dialog, &DialogProfile::FireChangeProfile, this, &MainLauncher::OnChangeProfile);
    dialog.exec();
    disconnect(saving);
    disconnect(changing);
    OnActivateLastTool();
}

void MainLauncher::on_ToolHelp_clicked()
{
    m_helpLauncher->ShowHelp(QString());
}

// Tracks whether the user is really working in the launcher. A press inside the window counts at
// once, mere activation only after a delay, and losing activation cancels that delay. Every event
// still goes on to the base class.
bool MainLauncher::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_activationTimer.stop();
        m_launcherActive = true;
        m_titleBarLatch = true;
        break;
    case QEvent::NonClientAreaMouseButtonPress:
        m_activationTimer.stop();
        m_launcherActive = true;
        // A press on the frame sets the latch only after a delay. A close that follows sooner
        // finds it unset, and closeEvent then no longer counts the launcher as the window in use.
        if (!m_titleBarLatch) m_titleBarTimer.start(kTitleBarLatchMs);
        break;
    case QEvent::WindowActivate:
        if (!m_launcherActive) m_activationTimer.start(kActivationDelayMs);
        break;
    case QEvent::WindowDeactivate:
        m_activationTimer.stop();
        m_titleBarLatch = false;
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

// Handles two things: tool events sent to the application object, which are passed to the
// container of their kind and consumed, and activation of a container, which is noted and then let
// through.
bool MainLauncher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && IsToolEventType(event->type())) {
        auto* toolEvent = dynamic_cast<CToolEvent*>(event);
        if (!toolEvent) return true;
        if (DialogToolContainer* container = Container(toolEvent->Kind())) {
            container->OnToolEvent(toolEvent->type(), toolEvent->Module());
        } else if (toolEvent->type() == kToolEventChooseSources) {
            int sourceKind, sourceWindow, targetKind, targetWindow;
            ParseToolLink(toolEvent->Module(), sourceKind, sourceWindow, targetKind, targetWindow);
            // Reached when the event's kind has no container: the link in its module text names
            // the tool kind and window to open instead.
            OnStartToolWindow(targetKind, targetWindow);
        }
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        for (auto& container : m_containers)
            if (watched == container.get()) {
                // Remembers the container for OnActivateLastTool and stops the pending timer,
                // which would otherwise mark the launcher as the window in use although the user
                // has moved on.
                m_lastActiveKind = container->GetToolKind();
                m_activationTimer.stop();
                m_launcherActive = false;
            }
    return QMainWindow::eventFilter(watched, event);
}

void MainLauncher::keyPressEvent(QKeyEvent* event)
{
    // Control must be the sole modifier: Ctrl+Shift combinations, and keypad digits that carry the
    // keypad modifier, go to the base class.
    if (event->modifiers() != Qt::ControlModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Ctrl+3 gives index 2 and works only with at least three pages, so a digit cannot land on
        // "+" and open a new tab.
        int index = key - Qt::Key_1;
        if (index < PageCount()) m_tabBar->setCurrentIndex(index);
    } else if (key == Qt::Key_M) {
        showMinimized();
    } else if (key == Qt::Key_T) {
        // Making "+" current takes the same path as a click on it: the tab bar inserts a tab and
        // the launcher adds its page.
        m_tabBar->setCurrentIndex(m_tabBar->count() - 1);
    } else if (key == Qt::Key_X) {
        close();
    } else {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Asks all tools of all pages to hide and closes only if none refuses. On a refusal the recorded
// states are put back and the event is ignored, which keeps the program open.
void MainLauncher::closeEvent(QCloseEvent* event)
{
    m_titleBarTimer.stop();
    if (!m_titleBarLatch) m_launcherActive = false;
    ToolSettings settings = LoadToolSettings(m_currentProfile);
    // Holds one entry per page in tab order, so position i must still belong to page i when the
    // states are restored.
    QList<ViewStates> recorded;
    for (int index = 0; index < PageCount(); ++index)
        recorded << RecordViewStates(Page(index));
    bool refused = false;
    // Every tool is asked, also after a refusal: each may need to ask its user.
    for (int index = 0; index < PageCount(); ++index)
        for (auto& container : m_containers)
            if (!container->SetToolViewState(Page(index)->GetConnectionStatus(),
                                             CTervoTool::ViewHidden))
                refused = true;
    // Saved while the containers are still on screen; they are hidden only further down.
    if (settings.SaveProfileOnExit) OnSaveProfile(m_currentProfile);
    if (refused) {
        for (int index = 0; index < PageCount(); ++index)
            RestoreViewStates(Page(index), recorded.at(index));
        event->ignore();
        return;
    }
    for (auto& container : m_containers)
        container->hide();
    m_browser->hide();
    QApplication::closeAllWindows();
    event->accept();
}

void MainLauncher::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi can set the form's own window title again, so UpdateTitle has to come
        // after it to bring back the product and profile name.
        m_ui->retranslateUi(this);
        UpdateTitle();
    } else if (event->type() == QEvent::WindowStateChange) {
        for (auto& container : m_containers) {
            // Hidden containers are skipped, as showNormal or showMinimized would open them. Qt
            // still counts a minimized window as visible, so those minimized with the launcher are
            // found again when it is restored.
            if (!container->isVisible()) continue;
            if (isMinimized())
                container->showMinimized();
            else
                container->showNormal();
        }
    }
    QMainWindow::changeEvent(event);
}
