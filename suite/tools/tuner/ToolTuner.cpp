/*
 * Runs the tuner window: a stack with a home page and four method pages, a shared plot, and side
 * panels for the motion profile and the filter. A run goes from OnStartTune, which takes the
 * connection's commands and hands the profile to the page's panel, to the panel's stop signal,
 * where OnStopTune draws the last data and gives the commands back. The flag m_tuning spans that
 * time, and page changes, hiding and closing all consult it. Filter values travel between
 * controller and panels only while the Manual page is shown, so the current page has to be set
 * before they are read.
 */
#include "tools/tuner/ToolTuner.h"

#include "ui_ToolTuner.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "data/commands/HelpRequestText.h"
#include "framework/CHelpLauncher.h"
#include "framework/ProductInfo.h"
#include "framework/ToolKind.h"
#include "settings/SettingsAccess.h"
#include "tools/tuner/TunerFilterExchange.h"
#include "tools/tuner/panels/FormAdvanceSetting.h"
#include "tools/tuner/panels/FormProfileSetting.h"
#include "tools/tuner/panels/TunerCrossover.h"
#include "tools/tuner/panels/TunerFollower.h"
#include "tools/tuner/panels/TunerHome.h"
#include "tools/tuner/panels/TunerIterative.h"
#include "tools/tuner/panels/TunerManual.h"
#include "tools/tuner/trace/TunerPlotArea.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kHelpTopic = QStringLiteral("MENU:TUNER");
const QString kWindowsArray = QStringLiteral("Windows");
const QByteArray kLabelsCommand = QByteArrayLiteral("LL\r");
constexpr int kCommandWaitMs = 500;
constexpr int kPageStretch = 100;

// Central grid rows.
constexpr int kRowPage = 0;
constexpr int kRowProfile = 1;
constexpr int kRowPlot = 2;

template <typename List>
QVector<int> ToIntVector(const List& list)
{
    QVector<int> values;
    values.reserve(static_cast<int>(list.size()));
    for (const auto& value : list)
        values.append(static_cast<int>(value));
    return values;
}

template <typename List>
QVector<double> ToDoubleVector(const List& list)
{
    QVector<double> values;
    values.reserve(static_cast<int>(list.size()));
    for (const auto& value : list)
        values.append(static_cast<double>(value));
    return values;
}

// The labels of "LL"'s reply: one per line, each cut before its '='.
QStringList LabelLines(const QByteArray& reply)
{
    const QString text = CleanReply(reply, true, false);
    QStringList labels;
    // The pair \r\n stands first in the pattern so that it counts as one break. A line without '='
    // is kept whole: "LOOP=12" gives LOOP, and "LOOP" gives LOOP as well.
    for (const QString& line :
         text.split(QRegularExpression(QStringLiteral("(\r\n|\r|\n)")), Qt::SkipEmptyParts))
        labels << line.section(QLatin1Char('='), 0, 0).trimmed();
    return labels;
}

}  // namespace

ToolTuner::ToolTuner(QWidget* parent) : CTervoTool(parent), m_ui(std::make_unique<Ui::ToolTuner>())
{
    m_ui->setupUi(this);
    m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
    BuildStatusBar();
    m_pageActions = new QActionGroup(this);
    m_pageActions->setExclusive(true);
    // The order here gives each action its page index, which OnChangeTuner relies on in both
    // directions. It must match the order in which BuildPages fills the stack.
    for (QAction* action : {m_ui->actionTunerHome, m_ui->actionCrossover, m_ui->actionGeneral,
                            m_ui->actionCurveFollower, m_ui->actionManual})
        m_pageActions->addAction(action);
    // Has to come before everything below, which uses the panels it creates.
    BuildPages();
    m_filter.TM = kDefaultTm;
    m_profile->SetRecordTiming(m_controller, kDefaultTm, kArraySpace);
    ConnectActions();
    // Checking an action from code does not emit the group's triggered signal, so the page is
    // shown by the call that follows.
    m_ui->actionTunerHome->setChecked(true);
    ShowPage(PageHome);
    // Showing a page fits the window to its contents; a new window keeps the form's size.
    resize(kWindowSize);
    // Enabled exactly while connected to a controller it can tune.
    setEnabled(m_connected);
}

ToolTuner::~ToolTuner()
{
    // The panels' signals must not reach a window that is half gone.
    for (QObject* page : std::initializer_list<QObject*>{m_home, m_crossover, m_iterative,
                                                         m_follower, m_manual, m_profile})
        page->disconnect(this);
}

void ToolTuner::BuildStatusBar()
{
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("LabelProgress"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The label keeps its natural width and the bar takes the rest. Both stay hidden until a panel
    // asks for them through FireProgressVisible.
    m_ui->StatusBar->addWidget(m_progressLabel, 0);
    m_ui->StatusBar->addWidget(m_progressBar, 100);
    m_progressLabel->hide();
    m_progressBar->hide();
}

void ToolTuner::BuildPages()
{
    QWidget* central = m_ui->centralwidget;
    m_home = new TunerHome(central);
    m_crossover = new TunerCrossover(central);
    m_iterative = new TunerIterative(central);
    m_follower = new TunerFollower(central);
    m_manual = new TunerManual(central);
    // The stack's index is used as the page number throughout, as in CurrentPage and StopRunOf, so
    // a new page needs its place here, in the action list and in the page constants.
    for (QWidget* page :
         std::initializer_list<QWidget*>{m_home, m_crossover, m_iterative, m_follower, m_manual})
        m_ui->StackTuner->addWidget(page);
    m_advance = new FormAdvanceSetting(central);
    m_advance->hide();
    // Takes column 0 over all three rows, beside the page, the profile panel and the plot. Column
    // 1 gets the stretch, so extra width goes to the plot.
    m_ui->LayoutCentral->addWidget(m_advance, 0, 0, 3, 1);
    m_profile = new FormProfileSetting(central);
    m_profile->hide();
    m_ui->LayoutCentral->addWidget(m_profile, kRowProfile, 1);
    m_plot = new TunerPlotArea(central);
    m_plot->setObjectName(QStringLiteral("PlotArea"));
    m_plot->UseActions(m_ui->actionTraceDataPoint, m_ui->actionShowOverlay);
    m_ui->LayoutCentral->addWidget(m_plot, kRowPlot, 1);
    m_ui->LayoutCentral->setColumnStretch(1, kPageStretch);
}

void ToolTuner::ConnectActions()
{
    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    // Bound to toggled and not to triggered, so that unticking the action from code hides the
    // panel as well; OnSaveProfileSetting and OnCancelProfileChanges depend on this for the
    // profile panel.
    connect(m_ui->actionAdvancedSetting, &QAction::toggled, m_advance, &QWidget::setVisible);
    connect(m_ui->actionProfileSetting, &QAction::toggled, m_profile, &QWidget::setVisible);
    connect(m_ui->actionShowPoints, &QAction::toggled, m_plot, &TunerPlotArea::OnShowDataPoints);
    connect(m_ui->actionTraceDataPoint, &QAction::toggled, m_plot,
            &TunerPlotArea::OnTraceDataPoint);
    connect(m_ui->actionAutoScale, &QAction::triggered, m_plot, &TunerPlotArea::OnAutoScale);
    connect(m_home, &TunerHome::FireSelectTuner, this, qOverload<int>(&ToolTuner::OnChangeTuner));
    // Sent for the user's choice only. OnChangeTuner(int) can therefore tick an action without the
    // page being shown a second time.
    connect(m_pageActions, &QActionGroup::triggered, this,
            qOverload<QAction*>(&ToolTuner::OnChangeTuner));
    connect(m_profile, &FormProfileSetting::FireStoreSetting, this,
            &ToolTuner::OnSaveProfileSetting);
    connect(m_profile, &FormProfileSetting::FireCancelChanges, this,
            &ToolTuner::OnCancelProfileChanges);
    connect(m_profile, &FormProfileSetting::FireRequestDefaultProgram, this,
            &ToolTuner::OnRequestDefaultProgram);
    ConnectPanel(m_crossover);
    ConnectPanel(m_iterative);
    ConnectPanel(m_follower);
    ConnectPanel(m_manual);
    connect(m_manual, &TunerManual::FireChangeAxis, this, &ToolTuner::OnChangeAxis);
}

// The method panels share one plot, one pair of program texts and one progress display.
// OnStartTune and OnStopTune are not told which panel sent the signal; they go by the current
// page.
template <typename Panel>
void ToolTuner::ConnectPanel(Panel* panel)
{
    connect(panel, &Panel::FireStartTuning, this, &ToolTuner::OnStartTune);
    connect(panel, &Panel::FireStopTuning, this, &ToolTuner::OnStopTune);
    connect(panel, &Panel::FireNewDataReady, this, &ToolTuner::OnUpdateTuningPlot);
    connect(panel, &Panel::FireRestoreDefault, this, &ToolTuner::OnRestoreDefault);
    connect(panel, &Panel::FireDebugTuneProgram, this, &ToolTuner::OnUpdateTuneDebug);
    connect(panel, &Panel::FireDebugMotionProgram, this, &ToolTuner::OnUpdateMotionDebug);
    connect(panel, &Panel::FireProgressInfo, m_progressLabel, &QLabel::setText);
    connect(panel, &Panel::FireProgressMaxRange, m_progressBar, &QProgressBar::setMaximum);
    connect(panel, &Panel::FireProgressRange, m_progressBar, &QProgressBar::setRange);
    connect(panel, &Panel::FireProgressValue, m_progressBar, &QProgressBar::setValue);
    connect(panel, &Panel::FireProgressVisible, m_progressBar, &QWidget::setVisible);
    connect(panel, &Panel::FireProgressVisible, m_progressLabel, &QWidget::setVisible);
}

int ToolTuner::GetToolKind() const
{
    return ToolKindTuner;
}

int ToolTuner::CurrentPage() const
{
    return m_ui->StackTuner->currentIndex();
}

double ToolTuner::RecordInterval() const
{
    return m_plot->RecordInterval();
}

// ---- Pages -----------------------------------------------------------------------------------

void ToolTuner::OnChangeTuner(int index)
{
    // Guards the lookup below, which needs a valid position.
    if (index < 0 || index >= PageCount) return;
    QAction* action = m_pageActions->actions().at(index);
    if (m_pageActions->checkedAction() != action) action->setChecked(true);
    ShowPage(index);
}

void ToolTuner::OnChangeTuner(QAction* action)
{
    const int index = m_pageActions->actions().indexOf(action);
    // The index is -1 for an action outside the group, which is ignored.
    if (index >= 0) ShowPage(index);
}

void ToolTuner::ShowPage(int index)
{
    // The labels are asked for later, from the event loop, so the change of page does not wait for
    // the controller's answer.
    if (index == PageManual && IsClientConnected())
        QTimer::singleShot(kLabelDelayMs, this, &ToolTuner::OnRequestDefaultProgram);
    // Must happen before the stack changes: CurrentPage still names the page that owns the run.
    // After setCurrentIndex the stop would go to the wrong panel.
    if (m_tuning) StopRunOf(CurrentPage());
    const bool method = index != PageHome;
    m_plot->setVisible(method);
    // The action's tick survives a visit to the home page, so a panel the user had open comes back
    // with the next method page.
    m_profile->setVisible(method && m_ui->actionProfileSetting->isChecked());
    m_advance->setVisible(index == PageManual && m_ui->actionAdvancedSetting->isChecked());
    for (QAction* action :
         {m_ui->actionAdvancedSetting, m_ui->actionAutoScale, m_ui->actionShowPoints,
          m_ui->actionProfileSetting, m_ui->actionTraceDataPoint, m_ui->actionPrint,
          m_ui->actionSaveAsOverlay, m_ui->actionShowOverlay, m_ui->actionSavePlotData,
          m_ui->actionSaveOverlayData, m_ui->actionLoadData})
        action->setVisible(method);
    m_ui->actionAdvancedSetting->setEnabled(index == PageManual);
    // On the home page the bar is needed only for Redock, that is, while the window floats.
    // SetFloating applies the same rule, so keep the two alike.
    m_ui->ToolBar->setVisible(method || m_floating);
    // The home page fills the window itself. On a method page the page row shrinks to what it
    // needs and the plot gets the remaining height.
    m_ui->LayoutCentral->setRowStretch(kRowPage, method ? 0 : kPageStretch);
    m_ui->LayoutCentral->setRowStretch(kRowPlot, method ? kPageStretch : 0);
    // A stack asks for the size of its largest page. Setting every page to Ignored and then only
    // the shown one to Preferred makes the adjustSize below fit the current page alone.
    for (int page = 0; page < m_ui->StackTuner->count(); ++page)
        m_ui->StackTuner->widget(page)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_ui->StackTuner->setCurrentIndex(index);
    m_ui->StackTuner->currentWidget()->setSizePolicy(QSizePolicy::Preferred,
                                                     QSizePolicy::Preferred);
    adjustSize();
    // Comes last because ReadFilterParameters checks the current page; before the switch it would
    // only show the stored values and not ask the controller.
    if (index == PageManual) ReadFilterParameters();
}

void ToolTuner::StopRunOf(int page)
{
    // The home page has nothing to stop. A call need not end the run at once: m_tuning is cleared
    // only when the panel emits its stop signal, so callers that depend on the end have to test it
    // afterwards.
    switch (page) {
    case PageCrossover:
        m_crossover->OnStopTuning();
        break;
    case PageGeneral:
        m_iterative->OnStopTuning();
        break;
    case PageFollower:
        m_follower->OnStopTuning();
        break;
    case PageManual:
        m_manual->OnForceTuningStop();
        break;
    default:
        break;
    }
}

TunerPanel* ToolTuner::PanelOf(int page) const
{
    switch (page) {
    case PageCrossover:
        return m_crossover;
    case PageGeneral:
        return m_iterative;
    case PageFollower:
        return m_follower;
    case PageManual:
        return m_manual;
    // The home page has no panel, so callers must be ready for null.
    default:
        return nullptr;
    }
}

bool ToolTuner::IsTransferRunning() const
{
    // Asks all the method panels, whichever page is shown, because a single transfer is enough to
    // keep the channel busy.
    for (const TunerPanel* panel :
         std::initializer_list<const TunerPanel*>{m_crossover, m_iterative, m_follower, m_manual})
        if (panel->IsTransferRunning()) return true;
    return false;
}

void ToolTuner::StopIdlePanels()
{
    for (int page : {PageCrossover, PageGeneral, PageFollower})
        StopRunOf(page);
}

// ---- Runs ------------------------------------------------------------------------------------

void ToolTuner::OnStartTune()
{
    if (!IsClientConnected()) return;
    const int page = CurrentPage();
    if (page == PageHome) return;
    if (IsCmdEnabled()) {
        // Recorded before the panel starts, so that a run which ends inside BeginSession already
        // finds the flag and gives the commands back.
        m_commandsDisabled = true;
        emit m_client->FireRequestEnableCmd(false);
    }
    m_plot->OnUnZoom();
    // The recording interval depends on TM, which can be edited in the advanced panel. It is
    // renewed before GetProfileSetting reads it; otherwise the run and the plot's time axis would
    // use the former value.
    if (page == PageManual)
        m_profile->SetRecordTiming(m_controller, m_advance->GetAdvanceSetting().TM, kArraySpace);
    const TunerProfileSetting profile = m_profile->GetProfileSetting(m_controller);
    m_plot->SetRecordInterval(profile.RecordInterval);
    m_ui->TextTuneProgram->clear();
    m_ui->TextMotionProgram->clear();
    // A panel may emit its stop signal from within BeginSession. OnStopTune then sets
    // m_stoppedWhileStarting, and m_tuning ends up false. Without this pair the assignment after
    // the switch would mark a finished run as active, and the window would refuse to hide.
    m_starting = true;
    m_stoppedWhileStarting = false;
    switch (page) {
    case PageCrossover:
        m_crossover->BeginSession(profile, m_client, m_worker);
        break;
    case PageGeneral:
        m_iterative->BeginSession(profile, m_client, m_worker);
        break;
    case PageFollower:
        m_follower->BeginSession(profile, m_client, m_worker);
        break;
    case PageManual:
        // Written before the session begins, so that the run uses the gains and filter values on
        // the screen.
        ApplyFilterParameters();
        m_manual->BeginSession(profile, m_client, m_worker);
        break;
    default:
        break;
    }
    m_starting = false;
    // A run that the panel refused or ended at once is over already: nothing to stop later.
    m_tuning = !m_stoppedWhileStarting;
}

void ToolTuner::OnStopTune()
{
    if (m_starting) m_stoppedWhileStarting = true;
    m_tuning = false;
    // Fetches the panel's data once more, so that points recorded since the last update are drawn
    // too.
    OnUpdateTuningPlot();
    ReleaseCommands();
}

// Gives back the connection's commands once, and only when this window took them: another
// tool (a firmware transfer) may hold them too.
void ToolTuner::ReleaseCommands()
{
    // Several stops may arrive for one run; the flag lets only the first one through.
    if (!m_commandsDisabled || !m_client) return;
    // Cleared before the signal, so that a call coming back in from a receiver does not release
    // twice.
    m_commandsDisabled = false;
    emit m_client->FireRequestEnableCmd(true);
}

void ToolTuner::OnUpdateTuningPlot()
{
    QList<qint32> rp, tp, te;
    QList<double> tt;
    // On the home page no panel answers, the lists stay empty and the plot receives empty data.
    if (const TunerPanel* panel = PanelOf(CurrentPage())) panel->GetTuningData(rp, tp, te, tt);
    m_plot->SetTuningData(ToIntVector(rp), ToIntVector(tp), ToIntVector(te), ToDoubleVector(tt));
}

void ToolTuner::OnUpdateTuneDebug(QString text)
{
    m_ui->TextTuneProgram->setPlainText(text);
}

void ToolTuner::OnUpdateMotionDebug(QString text)
{
    m_ui->TextMotionProgram->setPlainText(text);
}

void ToolTuner::OnRestoreDefault()
{
    // A default-constructed setting carries the default values, the same ones ReadSettings falls
    // back on.
    m_profile->SetProfileSetting(TunerProfileSetting());
}

void ToolTuner::OnSaveProfileSetting()
{
    // Unticking hides the panel through the toggled connection. The settings stay in m_profile,
    // where OnStartTune picks them up.
    m_ui->actionProfileSetting->setChecked(false);
}

void ToolTuner::OnCancelProfileChanges()
{
    m_ui->actionProfileSetting->setChecked(false);
}

// ---- Filter parameters and labels ------------------------------------------------------------

void ToolTuner::ReadFilterParameters()
{
    // Without a connection, or away from the Manual page, the panels show the values last held in
    // m_filter and nothing is sent.
    if (!IsClientConnected() || CurrentPage() != PageManual) {
        m_advance->SetAdvanceSetting(m_filter);
        m_manual->SetGains(m_filter);
        return;
    }
    const QString axis = m_manual->AxisText();
    // Just one axis letter can be asked for; with none or several the fields keep what they show.
    if (axis.size() != 1) return;
    // When the read fails, neither panel is refreshed.
    if (!TunerFilterExchange::Read(*m_client, axis, m_controller.cerModel, m_filter, this)) return;
    m_advance->SetAdvanceSetting(m_filter);
    m_manual->SetGains(m_filter);
}

void ToolTuner::ApplyFilterParameters()
{
    if (!IsClientConnected() || CurrentPage() != PageManual) return;
    const QString axis = m_manual->AxisText();
    // Without one axis letter the writes would reach the wrong parameter.
    if (axis.size() != 1) return;
    // The settings come from two places: the advanced panel supplies the set, and the three gains
    // are replaced by those on the Manual page, where the user edits them.
    TunerAdvanceSetting wanted = m_advance->GetAdvanceSetting();
    const TunerAdvanceSetting gains = m_manual->Gains();
    wanted.KP = gains.KP;
    wanted.KD = gains.KD;
    wanted.KI = gains.KI;
    TunerFilterExchange::Write(*m_client, axis, wanted, m_filter);
    // Reads everything back, so that the panels and m_filter show what the controller now holds
    // and not what was asked for.
    ReadFilterParameters();
}

void ToolTuner::OnChangeAxis(int)
{
    // The argument is not needed, since the axis is read from the Manual page's text.
    ReadFilterParameters();
}

void ToolTuner::OnRequestDefaultProgram()
{
    if (!IsClientConnected()) return;
    // The run's own transfer holds the channel: the request would only be refused, and the
    // empty answer would take the labels off the profile page. The next try comes in a second.
    const bool transfer = IsTransferRunning();
    // There are two cases. During a transfer only the retry is set up. With commands disabled but
    // no transfer, the request still goes out now and is repeated after the delay, until a call
    // finds the commands enabled.
    if (!IsCmdEnabled() || transfer)
        QTimer::singleShot(kLabelDelayMs, this, &ToolTuner::OnRequestDefaultProgram);
    if (transfer) return;
    QByteArray reply;
    m_client->SendCommand(kLabelsCommand, reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    m_profile->SetProgramLabels(LabelLines(reply), true);
}

// ---- Enable rules ----------------------------------------------------------------------------

bool ToolTuner::IsUntunable() const
{
    return m_controller.flag == kUntunableModel || m_controller.flag == kUntunableModelPlus;
}

void ToolTuner::SetConnected(bool connected)
{
    // A controller that cannot be tuned is passed on as not connected, whatever the caller says,
    // so the window stays disabled for it.
    CTervoTool::SetConnected(connected && !IsUntunable());
    setEnabled(m_connected);
}

void ToolTuner::UpdateEnableState()
{
    // Goes by the command state alone, so another tool that holds the commands also keeps a run
    // from being started here.
    const bool allowed = IsCmdEnabled();
    m_crossover->SetTuneEnabled(allowed);
    m_iterative->SetTuneEnabled(allowed);
    m_follower->SetTuneEnabled(allowed);
    m_manual->SetTuneEnabled(allowed);
}

void ToolTuner::SetDeviceInfo(ControllerInfo info, CommandNameSet names)
{
    // The base class goes first, because everything below, IsUntunable included, reads
    // m_controller and not the info argument.
    CTervoTool::SetDeviceInfo(info, names);
    m_filter.CeramicAvailable = m_controller.cerModel;
    if (IsUntunable()) {
        // Leaves before the panels are told of the controller, since none of them can be used with
        // it.
        SetConnected(false);
        return;
    }
    SetConnected(true);
    m_crossover->SetControllerInfo(m_controller);
    m_iterative->SetControllerInfo(m_controller);
    m_follower->SetControllerInfo(m_controller);
    m_manual->SetControllerInfo(m_controller);
    // Labels are fetched only when the user can see them, on a shown window with the Manual page
    // chosen. Otherwise the list is emptied, so that labels of the previous controller do not
    // linger; ShowPage asks again when the Manual page is opened.
    if (IsClientConnected() && GetViewState() == ViewShown && m_ui->actionManual->isChecked())
        QTimer::singleShot(kLabelDelayMs, this, &ToolTuner::OnRequestDefaultProgram);
    else
        m_profile->SetProgramLabels(QStringList(), true);
}

void ToolTuner::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    const QList<QAction*> bar = m_ui->ToolBar->actions();
    if (bar.size() > 1) bar.at(1)->setVisible(floating);  // the separator after Redock
    m_ui->ToolBar->setVisible(CurrentPage() != PageHome || floating);
}

// ---- Hiding and closing ----------------------------------------------------------------------

bool ToolTuner::SetViewState(int state)
{
    if (state == ViewHidden && m_tuning) {
        // The run must end first: it still has to stop the axis and give the user's program
        // back to the controller. The next request, once it has ended, goes through.
        StopRunOf(CurrentPage());
        // StopRunOf may have ended the run within the call, through OnStopTune; then hiding goes
        // on. If not, false tells the caller that the window is still shown.
        if (m_tuning) return false;
    }
    return CTervoTool::SetViewState(state);
}

void ToolTuner::closeEvent(QCloseEvent* event)
{
    // Closing takes the same way as hiding: while the run has not ended, the event is ignored and
    // the user has to close again.
    if (m_tuning && !SetViewState(ViewHidden)) {
        event->ignore();
        return;
    }
    StopIdlePanels();
    CTervoTool::closeEvent(event);
}

void ToolTuner::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Resets every text to the form's own, which is why the home page entry has to be set
        // again after it.
        m_ui->retranslateUi(this);
        m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
    }
    CTervoTool::changeEvent(event);
}

// ---- Settings --------------------------------------------------------------------------------

void ToolTuner::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                   bool write)
{
    CTervoTool::SaveWindowSettings(group, index, entries, write);
    // The panels learn the profile's name even when nothing is to be written, so this stands
    // before the check of write. RestoreWindowSettings does the same.
    m_profile->SetProfileName(group);
    m_plot->SetProfileGroup(group);
    if (!write) return;
    // The number of entries goes along because it becomes the stored size of the Windows array, in
    // which this window fills only the element at index.
    WriteSettings(group, index, entries.size());
    m_crossover->SaveSettings(group, GetToolKind(), index, entries.size());
    m_iterative->SaveSettings(group, GetToolKind(), index, entries.size());
    m_follower->SaveSettings(group, GetToolKind(), index, entries.size());
    m_manual->SaveSettings(group, GetToolKind(), index, entries.size());
}

void ToolTuner::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                      bool read)
{
    CTervoTool::RestoreWindowSettings(group, index, entries, read);
    m_profile->SetProfileName(group);
    m_plot->SetProfileGroup(group);
    if (!read) return;
    ReadSettings(group, index);
    m_crossover->LoadSettings(group, GetToolKind(), index);
    m_iterative->LoadSettings(group, GetToolKind(), index);
    m_follower->LoadSettings(group, GetToolKind(), index);
    m_manual->LoadSettings(group, GetToolKind(), index);
}

void ToolTuner::WriteSettings(const QString& group, int index, int count) const
{
    const TunerProfileSetting profile = m_profile->GetProfileSetting(m_controller);
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    settings.beginWriteArray(kWindowsArray, count);
    settings.setArrayIndex(index);
    // ReadSettings looks up the same key names as plain text. A key renamed on one side only gives
    // no error; the value just falls back to its default.
    settings.setValue(QStringLiteral("TunerType"), CurrentPage());
    settings.setValue(QStringLiteral("ProfileType"), profile.ProfileType);
    settings.setValue(QStringLiteral("ProfileStepAmp"), profile.StepAmp);
    settings.setValue(QStringLiteral("ProfileStepTime"), profile.StepTime);
    settings.setValue(QStringLiteral("ProfileSinAmp"), profile.SinAmp);
    settings.setValue(QStringLiteral("ProfileSinFreq"), profile.SinFreq);
    settings.setValue(QStringLiteral("ProfileSinCycle"), profile.SinCycle);
    settings.setValue(QStringLiteral("ProfileXQFile"), profile.XQFile);
    settings.setValue(QStringLiteral("ProfileXQLabel"), profile.XQLabel);
    settings.setValue(QStringLiteral("ProfileProfileDistance"), profile.Distance);
    settings.setValue(QStringLiteral("ProfileProfileSpeed"), profile.Speed);
    settings.setValue(QStringLiteral("ProfileProfileAC"), profile.AC);
    settings.setValue(QStringLiteral("ProfileProfileDC"), profile.DC);
    settings.setValue(QStringLiteral("ProfileProfileWait"), profile.Wait);
    settings.setValue(QStringLiteral("ProfileTimeRCRate"), profile.RCRate);
    settings.setValue(QStringLiteral("ProfileTimeTotal"), profile.TimeTotal);
    settings.setValue(QStringLiteral("ProfileCustomTuner"), profile.CustomTuner);
    settings.setValue(QStringLiteral("ProfileCustomFile"), profile.CustomFile);
    settings.endArray();
    // Each group and array opened above is closed in reverse order, or the next access would land
    // inside this window's section.
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

void ToolTuner::ReadSettings(const QString& group, int index)
{
    // Supplies the fallback for each missing key, so settings that lack a newer key still load,
    // with the default in its place.
    const TunerProfileSetting defaults;
    TunerProfileSetting profile;
    int page = PageHome;
    {
        // The inner block closes the settings before the page changes, because showing the Manual
        // page can lead to an exchange with the controller.
        SettingsAccess settings;
        settings.beginGroup(group);
        settings.beginGroup(ToolKindKey(GetToolKind()));
        settings.beginReadArray(kWindowsArray);
        settings.setArrayIndex(index);
        const auto value = [&settings](const char* key, const QVariant& fallback) {
            return settings.value(QLatin1String(key), fallback);
        };
        page = value("TunerType", 0).toInt();
        profile.ProfileType = value("ProfileType", defaults.ProfileType).toInt();
        profile.StepAmp = value("ProfileStepAmp", defaults.StepAmp).toUInt();
        profile.StepTime = value("ProfileStepTime", defaults.StepTime).toUInt();
        profile.SinAmp = value("ProfileSinAmp", defaults.SinAmp).toUInt();
        profile.SinFreq = value("ProfileSinFreq", defaults.SinFreq).toUInt();
        profile.SinCycle = value("ProfileSinCycle", defaults.SinCycle).toUInt();
        profile.XQFile = value("ProfileXQFile", defaults.XQFile).toString();
        profile.XQLabel = value("ProfileXQLabel", defaults.XQLabel).toString();
        profile.Distance = value("ProfileProfileDistance", defaults.Distance).toInt();
        profile.Speed = value("ProfileProfileSpeed", defaults.Speed).toUInt();
        profile.AC = value("ProfileProfileAC", defaults.AC).toUInt();
        profile.DC = value("ProfileProfileDC", defaults.DC).toUInt();
        profile.Wait = value("ProfileProfileWait", defaults.Wait).toUInt();
        profile.RCRate = value("ProfileTimeRCRate", defaults.RCRate).toInt();
        profile.TimeTotal = value("ProfileTimeTotal", defaults.TimeTotal).toDouble();
        profile.CustomTuner = value("ProfileCustomTuner", defaults.CustomTuner).toBool();
        profile.CustomFile = value("ProfileCustomFile", defaults.CustomFile).toString();
        settings.endArray();
        settings.endGroup();
        settings.endGroup();
    }
    // A stored number outside the pages, such as -1, leads to the home page. OnChangeTuner itself
    // would ignore it and leave the current page standing.
    OnChangeTuner(page < 0 || page >= PageCount ? int(PageHome) : page);
    m_profile->SetProfileSetting(profile);
}

// ---- Help, preferences, plot actions ---------------------------------------------------------

void ToolTuner::on_actionToolHelp_triggered()
{
    // ConnectActions does not mention the on_..._triggered slots: setupUi connects them by name.
    // Renaming an action in the form or a slot here breaks the link without a compile error.
    HelpLauncher()->ShowHelp(
        BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), HelpMenu, kHelpTopic));
}

void ToolTuner::on_actionPreference_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint());
}

void ToolTuner::on_actionPrint_triggered()
{
    m_plot->OnPrint();
}

void ToolTuner::on_actionShowOverlay_triggered(bool show)
{
    // The argument is the action's new tick, passed on by triggered; ticking the action from code
    // does not come through here.
    m_plot->OnShowOverlay(show);
}

void ToolTuner::on_actionSaveAsOverlay_triggered()
{
    m_plot->OnCaptureOverlay();
}

void ToolTuner::on_actionSavePlotData_triggered()
{
    m_plot->OnSaveLiveData();
}

void ToolTuner::on_actionSaveOverlayData_triggered()
{
    m_plot->OnSaveOverlayData();
}

void ToolTuner::on_actionLoadData_triggered()
{
    m_plot->OnLoadData();
}
