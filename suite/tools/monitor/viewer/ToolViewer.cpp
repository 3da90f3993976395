/*
 * Turns a controller's data record into panel readings. SetClient hooks up the client's signals,
 * SetDeviceInfo picks the stack page, asks for the record stream and rebuilds the field table, and
 * from then on an incoming record only overwrites one buffer, which the refresh timer copies and
 * hands to the panels of the current page. The page number is the shared index of the stack and of
 * m_panelRefresh, so the two must be filled in step. Starting and stopping the stream both depend
 * on the view state and on IsCmdEnabled, and each has its own retry timer for when commands are
 * not allowed yet.
 */
#include "tools/monitor/viewer/ToolViewer.h"

#include "client/channel/CTervoClient.h"
#include "client/records/ConnectionAddress.h"
#include "common/EventCodes.h"
#include "data/commands/HelpRequestText.h"
#include "data/records/DataRecordMap.h"
#include "framework/CHelpLauncher.h"
#include "framework/SuiteResources.h"
#include "framework/ToolKind.h"
#include "framework/WidgetResizeStack.h"
#include "tools/monitor/viewer/panels/CellRepaint.h"
#include "tools/monitor/viewer/panels/FormAmpStatusGroup.h"
#include "tools/monitor/viewer/panels/FormAxisGroup.h"
#include "tools/monitor/viewer/panels/FormAxisStatusGroup.h"
#include "tools/monitor/viewer/panels/FormCoordGroup.h"
#include "tools/monitor/viewer/panels/FormEthGroup.h"
#include "tools/monitor/viewer/panels/FormIoGroup.h"
#include "tools/monitor/viewer/panels/FormStatusGroup.h"
#include "tools/monitor/viewer/panels/FormVXR70IO.h"
#include "tools/monitor/viewer/panels/FormZebAnalog.h"
#include "tools/monitor/viewer/panels/FormZebStatus.h"
#include "ui_ToolViewer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QTimerEvent>

namespace {

constexpr int kPreferencesPage = 6;
constexpr int kHelpMenu = 1;
// Each rate goes to ApplyWish beside a command text that spells the same number, so a change here
// needs the matching "DR" literal changed as well.
constexpr int kPciRate = 8;
constexpr int kOtherRate = 10;
constexpr int kWithdrawRate = 0;
constexpr int kAxisDataSpacing = 2;

// Page 0 carries this text until SetDeviceInfo first meets a device without a page; the two texts
// below then replace it, chosen by whether the device has a name.
const char kMessageAtStart[] = "There is no GUI Data Record support for this controller.";
const char kNoPageForController[] = "There is no GUI Data Record support for this controller";
const char kNoPageForConnection[] =
    "There is no GUI Data Record support for this type of connection";

}  // namespace

ToolViewer::ToolViewer(QWidget* parent)
    : CTervoTool(parent), m_ui(std::make_unique<Ui::ToolViewer>())
{
    InitSuiteResources();
    m_ui->setupUi(this);
    m_stack = new WidgetResizeStack(m_ui->centralWidget);
    m_ui->verticalLayout->addWidget(m_stack);
    BuildPages();
    m_stack->setCurrentIndex(0);
    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    // The action and its toolbar stay hidden until SetFloating reports a floating window.
    m_ui->actionRedock->setVisible(false);
    m_ui->ToolBar->setVisible(false);
    // Both retry timers fire once and call their slot again, which tests the view state anew, so a
    // retry that has become pointless ends without sending.
    m_startRetry.setSingleShot(true);
    m_startRetry.setInterval(kRetryMs);
    connect(&m_startRetry, &QTimer::timeout, this, &ToolViewer::OnStartDataRecord);
    m_stopRetry.setSingleShot(true);
    m_stopRetry.setInterval(kRetryMs);
    connect(&m_stopRetry, &QTimer::timeout, this, &ToolViewer::OnStopDataRecord);
}

ToolViewer::~ToolViewer()
{
    // The subscription is withdrawn by the container's view state 2 before closing.
    ToolViewer::SetClient(nullptr, nullptr);
    disconnect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    // Kept after the SetClient call, since SetClient is one of the places that can start this
    // timer.
    if (m_refreshTimer != 0) killTimer(m_refreshTimer);
}

int ToolViewer::GetToolKind() const
{
    return ToolKindViewer;
}

// The index only names the widget. Its place in the stack comes from the order of the AddPage
// calls, so a page added out of order would be shown for the wrong watchId.
QWidget* ToolViewer::AddPage(int index)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page%1").arg(index));
    m_stack->addWidget(page);
    return page;
}

// Wraps the panel's ShowDataRecord in a std::function, so panels of unrelated classes can be
// refreshed in one loop, in the order they were added. The closure holds a bare pointer, so a
// panel must live as long as its entry in m_panelRefresh. The pointer is returned so that the call
// can sit inside addWidget, whose layout gives the panel its parent.
template <typename Panel>
Panel* ToolViewer::AddPanel(int page, Panel* panel)
{
    m_panelRefresh[page].push_back(
        [panel](const QString& prefix, const ViewerFieldTable& table, const QByteArray& record) {
            panel->ShowDataRecord(prefix, table, record);
        });
    return panel;
}

void ToolViewer::BuildPages()
{
    m_message = new QLabel(QLatin1String(kMessageAtStart));
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    // Added before the pages, which makes the message index 0 of the stack; the pages below follow
    // as 1 to 5.
    m_stack->addWidget(m_message);

    // Page 1: the eight-axis controllers.
    auto* grid = new QGridLayout(AddPage(1));
    grid->addWidget(AddPanel(1, new FormStatusGroup(1)), 0, 0);
    grid->addWidget(AddPanel(1, new FormEthGroup), 0, 1);
    grid->addWidget(AddPanel(1, new FormCoordGroup(1, true, true)), 0, 2);
    grid->addWidget(AddPanel(1, new FormAmpStatusGroup(8)), 0, 3);
    // The last two numbers are row span and column span: this panel fills column 4 over both rows,
    // while the axis group on row 1 stretches across columns 1 to 3.
    grid->addWidget(AddPanel(1, new FormAxisStatusGroup(8)), 0, 4, 2, 1);
    grid->addWidget(AddPanel(1, new FormIoGroup), 1, 0);
    grid->addWidget(AddPanel(1, new FormAxisGroup(1, 8, false)), 1, 1, 1, 3);

    // Page 2: the remote-I/O units.
    grid = new QGridLayout(AddPage(2));
    m_zebStatus = AddPanel(2, new FormZebStatus(2));
    m_zebAnalog = AddPanel(2, new FormZebAnalog);
    grid->addWidget(m_zebStatus, 0, 0);
    grid->addWidget(m_zebAnalog, 0, 1, 2, 1);
    // Spare height goes to row 1, which only the analog panel reaches, so the status panel above
    // it is not stretched.
    grid->setRowStretch(1, 1);

    // Page 3: the single-axis controllers.
    grid = new QGridLayout(AddPage(3));
    auto* top = new QHBoxLayout;
    // These two panels share a row layout of their own, so the gap between them is set apart from
    // the grid's spacing.
    top->setSpacing(kAxisDataSpacing);
    top->addWidget(AddPanel(3, new FormStatusGroup(3)));
    top->addWidget(AddPanel(3, new FormAxisGroup(1, 1, true)));
    grid->addLayout(top, 0, 0, 1, 3);
    grid->addWidget(AddPanel(3, new FormAxisStatusGroup(1)), 0, 3, 3, 1);
    grid->addWidget(AddPanel(3, new FormCoordGroup(1, false, true)), 1, 0);
    grid->addWidget(AddPanel(3, new FormAmpStatusGroup(1)), 1, 1);
    grid->addWidget(AddPanel(3, new FormVXR70IO), 1, 2);
    // Row 2 holds only the lower end of the axis status panel, so it can take the spare height
    // while the rows above stay compact.
    grid->setRowStretch(2, 1);

    // Page 4: the remote-I/O units with axes.
    grid = new QGridLayout(AddPage(4));
    grid->addWidget(AddPanel(4, new FormZebStatus(4)), 0, 0);
    grid->addWidget(AddPanel(4, new FormCoordGroup(4, true, true)), 0, 1);
    grid->addWidget(AddPanel(4, new FormIoGroup), 0, 2);
    grid->addWidget(AddPanel(4, new FormAxisStatusGroup(8)), 0, 3, 2, 1);
    grid->addWidget(AddPanel(4, new FormAxisGroup(4, 8, false)), 1, 0, 1, 3);

    // Page 5: the two- and four-axis controllers.
    grid = new QGridLayout(AddPage(5));
    grid->addWidget(AddPanel(5, new FormStatusGroup(5)), 0, 0);
    grid->addWidget(AddPanel(5, new FormCoordGroup(1, true, true)), 0, 1);
    grid->addWidget(AddPanel(5, new FormIoGroup), 0, 2);
    grid->addWidget(AddPanel(5, new FormAxisStatusGroup(8)), 0, 3, 2, 1);
    grid->addWidget(AddPanel(5, new FormAxisGroup(1, 8, false)), 1, 0, 1, 3);
}

int ToolViewer::CurrentPage() const
{
    return m_stack->currentIndex();
}

QWidget* ToolViewer::Page(int index) const
{
    return m_stack->widget(index);
}

QString ToolViewer::MessageText() const
{
    return m_message->text();
}

QByteArray ToolViewer::LatestRecord() const
{
    QMutexLocker lock(&m_recordLock);
    return m_latestRecord;
}

// Does nothing without a client, so SetClient can call it on both sides of the swap without a test
// of its own.
void ToolViewer::ConnectRecordSignals(bool connectSignals)
{
    if (m_client == nullptr) return;
    if (connectSignals) {
        connect(m_client, &CTervoClient::ChannelConnected, this, &ToolViewer::OnDevConnected);
        connect(m_client, &CTervoClient::EventGeneric, this, &ToolViewer::OnEvtGeneric);
        connect(m_client, &CTervoClient::EventDataRecord, this, &ToolViewer::OnEventDataRecord);
    } else {
        disconnect(m_client, &CTervoClient::ChannelConnected, this, &ToolViewer::OnDevConnected);
        disconnect(m_client, &CTervoClient::EventGeneric, this, &ToolViewer::OnEvtGeneric);
        disconnect(m_client, &CTervoClient::EventDataRecord, this, &ToolViewer::OnEventDataRecord);
    }
}

void ToolViewer::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // Must run while m_client still names the old client. Without it, setting the same client
    // again would connect each slot twice and deliver each record twice.
    ConnectRecordSignals(false);
    CTervoTool::SetClient(client, worker);
    ConnectRecordSignals(true);
    // A client that is already connected may have sent ChannelConnected before this window
    // listened, so the timer is started here too.
    if (IsClientConnected()) StartRefreshTimer();
}

void ToolViewer::SetDeviceInfo(ControllerInfo info, CommandNameSet names)
{
    CTervoTool::SetDeviceInfo(info, names);
    m_zebAnalog->SetControllerInfo(info);
    m_zebStatus->SetControllerInfo(info);
    int page = info.watchId;
    // A watchId of 1 to 5 is used as it stands; 6 fails the test against kPages and, like 0 or a
    // negative value, ends on the message page.
    if (page < 1 || page >= kPages) {
        page = 0;
        m_message->setText(
            QLatin1String(info.name.isEmpty() ? kNoPageForConnection : kNoPageForController));
    }
    m_stack->setCurrentIndex(page);
    adjustSize();
    update();
    emit FireAdjustToolWindow();
    // Emptied before the early return, so the previous controller's fields do not stay behind when
    // the new one has no page.
    m_fields.clear();
    // A controller without a page keeps the subscription as it was.
    if (page == 0) return;
    OnStartDataRecord();
    RebuildFieldTable();
}

// Reads the map for m_controller.mapSet, so it has to follow the base class's SetDeviceInfo. The
// descriptors live only for this call: each is turned into a DataRecordField before they are
// cleared at the end.
void ToolViewer::RebuildFieldTable()
{
    DataRecordMap map(QStringLiteral("map.xml"));
    RecordFieldTable descriptors;
    const QStringList names = map.Read(m_controller.mapSet, descriptors, ControllerInfo(), false);
    for (const QString& name : names) {
        const auto found = descriptors.find(name);
        // A name without a descriptor is left out of the table instead of being entered as an
        // empty field.
        if (found == descriptors.end() || !found->second) continue;
        const RecordFieldDescriptor& field = *found->second;
        // The field's name is its full key, which is what the panels look it up by.
        m_fields.insert(field.key, DataRecordField(field.key, field.dataType, field.signedness,
                                                   field.length, field.offset, field.bit,
                                                   field.option, ScalingNone, 0.0, 0.0));
    }
    ClearFieldDescriptors(descriptors);
}

void ToolViewer::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    m_ui->ToolBar->setVisible(floating);
}

// On a disconnect the timer stops and the panels keep their last readings in a disabled stack. On
// a connect the buffer is emptied first, so a record from before the break is not drawn as a new
// one.
void ToolViewer::UpdateEnableState()
{
    m_stack->setEnabled(m_connected);
    if (m_connected) {
        {
            QMutexLocker lock(&m_recordLock);
            m_latestRecord.clear();
        }
        StartRefreshTimer();
    } else if (m_refreshTimer != 0) {
        killTimer(m_refreshTimer);
        m_refreshTimer = 0;
    }
}

bool ToolViewer::SetViewState(int state)
{
    // The base class goes first because both slots below test GetViewState themselves and would
    // return at once on the old state.
    CTervoTool::SetViewState(state);
    if (state == ViewHidden)
        OnStopDataRecord();
    else
        OnStartDataRecord();
    return true;
}

// Several paths call this for the same connection. The test of the id keeps a second timer from
// starting, which would overwrite the first id and leave that timer impossible to kill.
void ToolViewer::StartRefreshTimer()
{
    if (m_refreshTimer == 0) m_refreshTimer = startTimer(kRefreshMs);
}

void ToolViewer::OnDevConnected()
{
    StartRefreshTimer();
}

void ToolViewer::OnEvtGeneric(TervoEvent event, TervoId, TervoError, QByteArray)
{
    switch (event) {
    case tervo::EVT_RESETTING:
    case tervo::EVT_MASTER_RESETTING:
    case tervo::EVT_DEVICE_DISCONNECTED:
        SetConnected(false);
        break;
    case tervo::EVT_RESET_DONE:
        SetConnected(true);
        // Asks for the stream again after a reset; as this passes through OnStartDataRecord, a
        // hidden window stays unsubscribed.
        OnStartDataRecord();
        break;
    case tervo::EVT_MASTER_RESET_DONE:
        SetConnected(true);
        break;
    default:
        break;
    }
}

// Does no drawing: that is left to the refresh tick, so a fast record stream does not make the
// panels repaint more often.
void ToolViewer::OnEventDataRecord(TervoId, QByteArray record)
{
    QMutexLocker lock(&m_recordLock);
    m_latestRecord = record;
}

// Callers test IsCmdEnabled first, as m_client is used here without a check. The returned id is
// kept and handed in again, so a later rate, 0 included, is filed under the same requester.
void ToolViewer::ApplyWish(const QString& command, int rate)
{
    m_requesterId = m_client->RequestDataRecord(command, rate, m_requesterId);
    QByteArray reply;
    m_client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kApplyWaitMs);
}

void ToolViewer::OnStartDataRecord()
{
    // Also ends a retry that fires after the window was hidden.
    if (GetViewState() == ViewHidden) return;
    if (!IsCmdEnabled()) {
        // One pending retry at most: a restart replaces the one that waits.
        m_startRetry.start();
        return;
    }
    m_startRetry.stop();
    ConnectionAddress address;
    // An address that cannot be parsed counts as not PCI and gets the "DR 10" wish.
    const bool pci = address.Parse(m_client->GetConnectionInfo().connection) && address.IsPci();
    if (pci)
        ApplyWish(QStringLiteral("DR 8\r"), kPciRate);
    else
        ApplyWish(QStringLiteral("DR 10\r"), kOtherRate);
}

void ToolViewer::OnStopDataRecord()
{
    // A withdrawal that was still waiting when the window was shown again must not cut off the
    // live stream.
    if (GetViewState() != ViewHidden) return;
    if (!IsCmdEnabled()) {
        m_stopRetry.start();
        return;
    }
    m_stopRetry.stop();
    ApplyWish(QStringLiteral("DR 0\r"), kWithdrawRate);
}

void ToolViewer::timerEvent(QTimerEvent* event)
{
    if (m_refreshTimer != 0 && event->timerId() == m_refreshTimer)
        Refresh();
    else
        CTervoTool::timerEvent(event);
}

void ToolViewer::Refresh()
{
    if (GetViewState() == ViewDocked) return;
    QByteArray record;
    {
        // The lock covers only the copy, which is cheap because QByteArray shares its data; the
        // panels then draw without holding it.
        QMutexLocker lock(&m_recordLock);
        record = m_latestRecord;
    }
    const QString prefix = m_controller.mapSet;
    const int page = m_stack->currentIndex();
    // Page 0 has no panels, and the upper bound keeps the index inside m_panelRefresh.
    if (page < 1 || page >= kPages) return;
    // Must come before the panels: CellRepaint::Mark skips a cell that lies inside a rectangle
    // already marked, so rectangles left from the previous tick would keep changed cells from
    // being marked again.
    CellRepaint::BeginRefresh();
    for (const PanelRefresh& show : m_panelRefresh[page])
        show(prefix, m_fields, record);
}

void ToolViewer::on_actionPreference_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint(0, 0));
}

void ToolViewer::on_actionViewerHelp_triggered()
{
    HelpLauncher()->ShowHelp(BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), kHelpMenu,
                                              QStringLiteral("MENU:VIEWER")));
}

void ToolViewer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    CTervoTool::changeEvent(event);
}
