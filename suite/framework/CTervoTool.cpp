/*
 * Holds the state that tool windows share and the basic behaviour their overrides build on.
 * SetClient moves the signal connections to the new client; connection changes and the command
 * flag then both end in UpdateEnableState, which the derived tool implements. The settings calls
 * save and restore one window entry under the profile group and tool kind. Help requests go
 * through the launcher, while Exit, Redock and the close of a floating window reach the container
 * as signals; the view state afterwards tells whether a close was taken.
 */
#include "framework/CTervoTool.h"

#include "client/channel/CTervoClient.h"
#include "data/commands/HelpRequestText.h"
#include "client/records/ConnectionAddress.h"
#include "framework/CHelpLauncher.h"
#include "framework/DialogAbout.h"
#include "framework/ProductInfo.h"
#include "framework/SuiteResources.h"
#include "framework/ToolKind.h"
#include "settings/SettingsAccess.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kWindowsArray = QStringLiteral("Windows");
const QString kGeometryKey = QStringLiteral("WindowGeometry");
const QString kStateKey = QStringLiteral("WindowState");
const QString kDefaultHelpTopic = QStringLiteral("comref");
// Passed to both saveState and restoreState: Qt restores nothing when the two numbers differ, so
// raising it discards the layouts saved before.
constexpr int kWindowStateVersion = 0;

}  // namespace

CTervoTool::CTervoTool(QWidget* parent)
    : QMainWindow(parent),
      m_helpLauncher(std::make_unique<CHelpLauncher>(CHelpLauncher::kDefaultPort))
{
    InitSuiteResources();
}

CTervoTool::~CTervoTool()
{
    m_client = nullptr;
}

void CTervoTool::ConnectClient(bool connectSignals)
{
    // Null on the first SetClient, which has no old client to leave, and on the last one, which
    // has no new client to join.
    if (m_client == nullptr) return;
    if (connectSignals) {
        connect(m_client, &CTervoClient::ChannelConnected, this, &CTervoTool::OnConnectionChanged);
        connect(m_client, &CTervoClient::ChannelShutdown, this, &CTervoTool::OnConnectionChanged);
        connect(m_client, &CTervoClient::FireRequestEnableCmd, this, &CTervoTool::OnSetCmdEnable);
    } else {
        disconnect(m_client, &CTervoClient::ChannelConnected, this,
                   &CTervoTool::OnConnectionChanged);
        disconnect(m_client, &CTervoClient::ChannelShutdown, this,
                   &CTervoTool::OnConnectionChanged);
        disconnect(m_client, &CTervoClient::FireRequestEnableCmd, this,
                   &CTervoTool::OnSetCmdEnable);
    }
}

void CTervoTool::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // Must run while m_client is still the old client, because ConnectClient works on that member.
    // It also keeps a second call with the same client from doubling the connections.
    ConnectClient(false);
    m_worker = worker;
    m_client = client;
    ConnectClient(true);
    // Asks the new client, so a null one gives false and the derived tool disables its controls at
    // once.
    SetConnected(IsClientConnected());
}

void CTervoTool::SetConnectionInfo(ConnectionStatus status)
{
    m_connectionStatus = status;
    if (m_floating) {
        // The comma stands even without a revision; the containers' titles use StatusLine.
        setWindowTitle(ToolKindTitle(GetToolKind()) + QStringLiteral(" - ") + status.status +
                       QStringLiteral(", ") + status.revision);
    }
}

void CTervoTool::SetDeviceInfo(ControllerInfo info, CommandNameSet names)
{
    m_controller = info;
    m_deviceInfoLoaded = true;
    // Compared before the next line overwrites the old names; in the other order the flag would
    // always be false.
    m_commandSetChanged = names.codeSet != m_commandNames.codeSet;
    m_commandNames = names;
}

void CTervoTool::SetFloating(bool floating)
{
    m_floating = floating;
}

int CTervoTool::GetToolKind() const
{
    return ToolKindNone;
}

void CTervoTool::SetConnected(bool connected)
{
    m_connected = connected;
    UpdateEnableState();
}

bool CTervoTool::SetViewState(int state)
{
    m_viewState = state;
    return true;
}

int CTervoTool::GetViewState() const
{
    return m_viewState;
}

void CTervoTool::ApplyCommandChannels(QList<ChannelRecord> channels)
{
    Q_UNUSED(channels);
}

void CTervoTool::SetWindowOrder(QList<ConnectionStatus> order)
{
    m_windowOrder = order;
}

void CTervoTool::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                    bool write)
{
    m_settingsGroup = group;
    m_windowIndex = index;
    m_windowList = entries;
    // The group, index and list are already remembered at this point, even when nothing is to be
    // written.
    if (!write) return;
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    // The array gets the size of the whole entry list, but this call fills only the entry at
    // index. Group, kind key and array name must match RestoreWindowSettings, or the saved values
    // are not found.
    settings.beginWriteArray(kWindowsArray, entries.size());
    settings.setArrayIndex(index);
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kStateKey, saveState(kWindowStateVersion));
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

void CTervoTool::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                       bool read)
{
    m_settingsGroup = group;
    m_windowIndex = index;
    m_windowList = entries;
    if (!read) return;
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    settings.beginReadArray(kWindowsArray);
    settings.setArrayIndex(index);
    if (settings.contains(kGeometryKey))
        restoreGeometry(settings.value(kGeometryKey).toByteArray());
    if (settings.contains(kStateKey))
        restoreState(settings.value(kStateKey).toByteArray(), kWindowStateVersion);
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
}

void CTervoTool::ApplyPreferences() {}

void CTervoTool::SaveAllFiles() {}

void CTervoTool::OnToolEvent(int type, QString module)
{
    Q_UNUSED(type);
    Q_UNUSED(module);
}

bool CTervoTool::IsClientConnected() const
{
    return m_client != nullptr && m_client->IsConnected();
}

bool CTervoTool::IsCmdEnabled() const
{
    // m_cmdEnabled starts as true, so before SetClient it is the client and worker tests that keep
    // commands off.
    return m_cmdEnabled && IsClientConnected() && m_worker != nullptr;
}

bool CTervoTool::IsSerialConnection() const
{
    if (!IsClientConnected()) return false;
    ConnectionAddress address;
    // Parse fills the address that IsSerial examines, so it has to come first; text that does not
    // parse counts as not serial.
    return address.Parse(m_client->GetConnectionInfo().connection) && address.IsSerial();
}

void CTervoTool::OnConnectionChanged()
{
    // Serves both channel signals and asks the client for its present state, so a queued signal
    // that arrives late cannot set an outdated one.
    SetConnected(IsClientConnected());
}

void CTervoTool::OnSetCmdEnable(bool enable)
{
    m_cmdEnabled = enable;
    UpdateEnableState();
}

void CTervoTool::OnReloadCurrentDeviceInfo()
{
    // Ends the pending state; if it stayed set, CReloadingTool would schedule another reload each
    // time the tool leaves ViewHidden.
    m_deviceInfoLoaded = false;
}

void CTervoTool::OnAutoLoadHelp(int kind, QString key)
{
    const QString source = ToolKindKey(GetToolKind());
    // Without a controller name there is no code set to go by, so the default topic stands in.
    // Only HelpTopic requests use it.
    const QString topic = m_controller.name.isEmpty() ? kDefaultHelpTopic : m_controller.codeSet;
    QString request;
    switch (kind) {
    case HelpMenu:
        request = BuildHelpRequest(source, QString(), HelpMenu, key);
        break;
    case HelpTopic:
        request = BuildHelpRequest(source, topic, HelpTopic, key);
        break;
    // Takes HelpPlain and any unknown kind.
    default:
        request = BuildHelpRequest(source, QString(), HelpPlain, key);
        break;
    }
    m_helpLauncher->SendRequest(request);
}

void CTervoTool::OnRedockTool()
{
    emit FireRedockFloatTool(this);
}

void CTervoTool::on_actionExit_triggered()
{
    emit FireCloseTool(this);
}

void CTervoTool::on_actionTervoSuiteHelp_triggered()
{
    m_helpLauncher->ShowHelp(QString());
}

void CTervoTool::on_actionProvideFeedback_triggered()
{
    QDesktopServices::openUrl(QUrl(ProductInfo::FeedbackPage() + ProductInfo::Version()));
}

void CTervoTool::on_actionMainWebPage_triggered()
{
    QDesktopServices::openUrl(QUrl(ProductInfo::HomePage()));
}

void CTervoTool::on_actionEmailSupport_triggered()
{
    QUrl mail(QStringLiteral("mailto:") + ProductInfo::SupportAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), ProductInfo::NameAndVersion());
    mail.setQuery(query);
    QDesktopServices::openUrl(mail);
}

void CTervoTool::on_actionAbout_triggered()
{
    auto* dialog = new DialogAbout(this);
    dialog->exec();
}

void CTervoTool::BeginWindowDrag(QPoint global)
{
    m_dragging = true;
    grabMouse();
    // The cursor ends up at the horizontal centre, halfway down the title bar.
    const int frameWidth = frameGeometry().width();
    // Height of the frame above the client area; 0 for a window without a frame.
    const int titleHeight = geometry().top() - frameGeometry().top();
    // With the cursor at (500, 300), a frame 400 wide and a title bar 30 high, the window moves to
    // (300, 285) and the offset becomes (200, 15).
    move(global.x() - frameWidth / 2, global.y() - titleHeight / 2);
    m_dragOffset = global - pos();
    show();
}

void CTervoTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) return;
    // Keeps the cursor at the same spot of the window: with offset (200, 15), a cursor at (510,
    // 320) puts the window at (310, 305).
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

void CTervoTool::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases only the grab that BeginWindowDrag took; other releases pass by untouched.
    if (!m_dragging) return;
    releaseMouse();
    m_dragging = false;
    event->accept();
}

void CTervoTool::closeEvent(QCloseEvent* event)
{
    if (m_floating) {
        // The container closes a floating tool (view state 2, hidden), unless the tool refuses;
        // a tool that no container manages decides for itself.
        if (isSignalConnected(QMetaMethod::fromSignal(&CTervoTool::FireCloseTool)))
            emit FireCloseTool(this);
        else
            SetViewState(ViewHidden);
        // Relies on the close being handled within the emit: a queued connection would leave the
        // old state here, and the close would be ignored as if refused.
        if (GetViewState() != ViewHidden) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}
