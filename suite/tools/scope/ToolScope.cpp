/*
 * Plots values from controller data records over time and lets the user trigger on one of them.
 * Each source is known to the plot form, which draws it and assigns its plot id, to the engine,
 * which captures it, and to the trigger's source box; the add and delete methods keep the three in
 * step. Starting and stopping take two steps: a pending request is noted and the command channels
 * are asked for, and ApplyCommandChannels does the work when they arrive. While plotting, clients
 * deliver records to the engine, and a timer copies the captured buffers to the form.
 */
#include "tools/scope/ToolScope.h"

#include "ui_ToolScope.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "data/commands/HelpRequestText.h"
#include "data/records/DataRecordMap.h"
#include "framework/CHelpLauncher.h"
#include "framework/ProductInfo.h"
#include "framework/ToolKind.h"
#include "framework/ToolLink.h"
#include "settings/SettingsAccess.h"
#include "tools/scope/ScopeWindowSettings.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

namespace {

const QString kMapFile = QStringLiteral("map.xml");
// Appended to a map set's name to form the full key that FindMapItem looks up: set X gives
// "X:Header:Sample".
const QString kCounterKey = QStringLiteral(":Header:Sample");
const QString kHelpTopic = QStringLiteral("MENU:SCOPE");
const QString kWindowsArray = QStringLiteral("Windows");
// Joins the three parts of a source key. Readers accept a key only when it splits into exactly
// three parts, so an operand must not contain this character.
const QChar kKeySeparator = QLatin1Char('$');
const QString kLabelSeparator = QStringLiteral(" - ");
constexpr int kWholeNumberEdgeFirst = 5;  // "& AND" and "| OR" compare bit patterns
constexpr int kWholeNumberEdgeLast = 6;
constexpr int kLevelDecimals = 2;
constexpr double kLevelStepPerDivision = 0.1;

// The field is built with ScalingNone, so it describes the raw value. A trigger level typed by the
// user is converted to match by the form's TriggerLevelToRaw.
DataRecordField FieldOf(const RecordFieldDescriptor& descriptor)
{
    return DataRecordField(descriptor.name, descriptor.dataType, descriptor.signedness,
                           descriptor.length, descriptor.offset, descriptor.bit, descriptor.option,
                           ScalingNone, 0.0, 0.0);
}

// The map item of key (map set, blocks and field joined by ':') for that map set.
bool FindMapItem(const QString& mapSet, const QString& key, RecordFieldDescriptor& item)
{
    // The map is read anew on each call and the table is dropped again, so a lookup costs a full
    // read. When the key is not found, item stays as the caller left it.
    RecordFieldTable table;
    DataRecordMap map(kMapFile);
    // Untrimmed: an item dragged for any axis of the map is found.
    map.Read(mapSet, table, ControllerInfo(), false);
    const auto found = table.find(key);
    const bool ok = found != table.end() && found->second != nullptr;
    // Copied by value before the table's descriptors are cleared, so the result does not depend on
    // pointers held in the table.
    if (ok) item = *found->second;
    ClearFieldDescriptors(table);
    return ok;
}

}  // namespace

ToolScope::ToolScope(QWidget* parent) : CTervoTool(parent), m_ui(std::make_unique<Ui::ToolScope>())
{
    m_ui->setupUi(this);
    m_form = new FormScopePlot(m_ui->centralwidget);
    m_form->setObjectName(QStringLiteral("FormScopePlot"));
    m_ui->LayoutCentral->addWidget(m_form, 0, 0, 1, 3);
    // Runs before ConnectForm, so removing edges and setting the level's range cannot call the
    // trigger slots while the plot time is still unset.
    SetUpTriggerControls();
    m_pendingRequest = PendingNothing;
    m_timerId = 0;
    m_plotting = false;
    m_plotTime = m_form->TotalTime();
    m_engine.SetPlotTime(m_plotTime);
    ConnectForm();
    // The offset box takes its range from the plot time at once, so that the trigger can be
    // placed left of the middle before the total time is first changed.
    OnTotalPlotTimeChanged(m_plotTime);
    NameStartButtons();
    // Both stay off until UpdateEnableState finds the window connected.
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Cancel)->setEnabled(false);
    m_form->OnSetAdvanceVisible(m_ui->actionAdvancedOption->isChecked());
    UpdateRemoveAllAction();
    m_ui->actionRedock->setVisible(false);
}

ToolScope::~ToolScope()
{
    if (m_timerId != 0) killTimer(m_timerId);
    m_timerId = 0;
    // Engine and form are disconnected before the form is deleted, so that no signal sent during
    // the teardown reaches a slot using the form. Deleting the form here also takes it out of its
    // parent widget's children, so Qt does not delete it a second time.
    m_engine.disconnect(this);
    m_form->disconnect(this);
    delete m_form;
    m_form = nullptr;
}

// Runs in the constructor and again after a language change, so each step must bear repeating.
// Edges are removed from the end, which keeps the indexes of the remaining ones; OnTriggerEnabled
// passes that index to the engine unchanged.
void ToolScope::SetUpTriggerControls()
{
    m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
    // Only the edges the capture engine fires on are offered.
    while (m_ui->ComboEdge->count() > kEdgesKept)
        m_ui->ComboEdge->removeItem(m_ui->ComboEdge->count() - 1);
    m_ui->SpinLevel->setRange(-kLevelLimit, kLevelLimit);
    // The status never clips: the row gives its other boxes' room up before the longest text.
    const QFontMetrics metrics(m_ui->LabelTriggerStatus->font());
    // Starts from the present minimum, so a repeated run can widen the label but not narrow it.
    int statusWidth = m_ui->LabelTriggerStatus->minimumWidth();
    for (const char* status : {"No Trigger", "Not Armed", "Armed", "Triggered"})
        statusWidth = std::max(statusWidth, metrics.horizontalAdvance(QString::fromLatin1(status)));
    m_ui->LabelTriggerStatus->setMinimumWidth(statusWidth);
}

void ToolScope::ConnectForm()
{
    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    connect(m_ui->actionAdvancedOption, &QAction::toggled, m_form,
            &FormScopePlot::OnSetAdvanceVisible);
    connect(m_ui->actionShowPoints, &QAction::toggled, m_form, &FormScopePlot::OnShowDataPoints);
    connect(m_ui->actionTraceDataPoint, &QAction::toggled, m_form,
            &FormScopePlot::OnTraceDataPoint);
    // The way back for tracing ended by the form: unchecking the action sends toggled to the form
    // again, but setChecked is silent when nothing changes, so the two cannot circle.
    connect(m_form, &FormScopePlot::FireStopDataTrace, m_ui->actionTraceDataPoint,
            &QAction::setChecked);
    connect(m_ui->actionShowCursor, &QAction::toggled, m_form, &FormScopePlot::OnShowCursor);
    connect(m_ui->actionAutoScale, &QAction::triggered, m_form, &FormScopePlot::OnAutoScale);
    connect(m_ui->GroupTrigger, &QGroupBox::toggled, this, &ToolScope::OnTriggerEnabled);
    connect(m_ui->ComboMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ToolScope::OnTriggerSelectChanged);
    connect(m_ui->ComboSource, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ToolScope::OnTriggerSelectChanged);
    connect(m_ui->ComboEdge, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ToolScope::OnTriggerSelectChanged);
    connect(m_ui->SpinLevel, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ToolScope::OnTriggerValueChanged);
    connect(m_ui->SpinOffset, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ToolScope::OnTriggerOffsetEntered);
    // Both engine signals are queued so that their slots run from the event loop and not inside
    // the engine call that emitted them. OnStopPlot takes the engine's lock and resets its
    // captures, which must not happen in the middle of such a call.
    connect(&m_engine, &CRecordDbHolder::FireTriggerStatus, this, &ToolScope::OnTriggerStatus,
            Qt::QueuedConnection);
    connect(&m_engine, &CRecordDbHolder::FireTriggerPlotDone, this, &ToolScope::OnStopPlot,
            Qt::QueuedConnection);
    connect(m_ui->ButtonBoxStart, &QDialogButtonBox::accepted, this, &ToolScope::OnStartPlot);
    connect(m_ui->ButtonBoxStart, &QDialogButtonBox::rejected, this, &ToolScope::OnStopPlot);
    connect(m_form, &FormScopePlot::FireAddDataFromMap, this, &ToolScope::OnAddDataFromMap);
    connect(m_form, &FormScopePlot::FireDeleteOperand, this, &ToolScope::OnDeleteData);
    connect(m_form, &FormScopePlot::FireChangeDataLabel, this, &ToolScope::OnChangeDataLabel);
    connect(m_form, &FormScopePlot::FireTriggerOffsetChanged, this,
            &ToolScope::OnTriggerOffsetChanged);
    connect(m_form, &FormScopePlot::FireTriggerLevelChanged, this,
            &ToolScope::OnTriggerLevelChanged);
    connect(m_form, &FormScopePlot::FireTriggerDivChanged, this, &ToolScope::OnTriggerDivChanged);
    connect(m_form, &FormScopePlot::FireTotalPlotTimeChanged, this,
            &ToolScope::OnTotalPlotTimeChanged);
    connect(m_form, &FormScopePlot::FireEnableRunningAvg, this, &ToolScope::OnEnableRunningAvg);
    connect(m_form, &FormScopePlot::FirePlotRateOfChange, this, &ToolScope::OnPlotRateOfChange);
    connect(m_form, &FormScopePlot::FireStartSourceTool, this,
            &ToolScope::on_actionChooseSources_triggered);
}

// Identifies one curve: window 3, operand _TPA and plot id 2 give "3$_TPA$2". It is kept as the
// item data of the source box, split again by OnTriggerEnabled and SetWindowOrder, and compared
// without regard to case.
QString ToolScope::SourceKey(int windowId, const QString& operand, int plotId)
{
    return QString::number(windowId) + kKeySeparator + operand + kKeySeparator +
           QString::number(plotId);
}

void ToolScope::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
}

int ToolScope::GetToolKind() const
{
    return ToolKindScope;
}

// While connected, exactly one of Start and Stop is enabled, depending on m_plotting. Without a
// connection both are off, and a running plot is stopped.
void ToolScope::UpdateEnableState()
{
    QPushButton* start = m_ui->ButtonBoxStart->button(QDialogButtonBox::Ok);
    QPushButton* stop = m_ui->ButtonBoxStart->button(QDialogButtonBox::Cancel);
    if (m_connected) {
        start->setEnabled(!m_plotting);
        stop->setEnabled(m_plotting);
        return;
    }
    start->setEnabled(false);
    stop->setEnabled(false);
    // Deferred so that the caller of this update finishes before the stop asks for command
    // channels.
    if (m_plotting) QTimer::singleShot(kStepDelayMs, this, &ToolScope::OnStopPlot);
}

// Hiding the window ends a running plot. In other states it goes on, though timerEvent redraws
// only while the window is shown.
bool ToolScope::SetViewState(int state)
{
    CTervoTool::SetViewState(state);
    if (state == ViewHidden && m_plotting) OnStopPlot();
    return true;
}

// Returns null for an unknown window. The pointer leads into m_windowOrder and is good only until
// that list changes, so callers that go on to call the form copy the texts they need first.
const ConnectionStatus* ToolScope::FindWindow(int windowId) const
{
    for (const ConnectionStatus& status : m_windowOrder) {
        if (status.window == windowId) return &status;
    }
    return nullptr;
}

// The engine, not the form, decides which windows count as in use. The result is a separate list,
// so a caller may remove sources while walking it.
QList<int> ToolScope::WindowsInUse() const
{
    QList<int> windows;
    QStringList connections;
    QStringList mapSets;
    m_engine.ListWindows(windows, connections, mapSets);
    return windows;
}

void ToolScope::UpdateRemoveAllAction()
{
    m_ui->actionRemoveAllSources->setEnabled(!m_form->PlotEntries().isEmpty());
}

// The trigger.

void ToolScope::OnTriggerEnabled(bool on)
{
    // The flag does not matter: the settings are rebuilt from the controls on each call, and
    // callers pass true just to have them read again. Every path ends in SetTriggerSettings, so a
    // switched-off or unusable trigger also replaces the one the engine held.
    Q_UNUSED(on);
    ScopeTriggerSettings settings;
    settings.mode = m_ui->ComboMode->currentIndex();
    const QStringList parts =
        m_ui->ComboSource->currentData().toString().split(kKeySeparator, Qt::KeepEmptyParts);
    // With no source selected the text is empty and splits into one part, which leaves the window,
    // operand and plot id at their defaults.
    if (parts.size() == 3) {
        settings.windowId = parts[0].toInt();
        settings.operand = parts[1];
        settings.plotId = parts[2].toInt();
    }
    const double level = m_ui->SpinLevel->value();
    if (!m_ui->GroupTrigger->isChecked()) {
        settings.mode = TriggerModeNone;
        m_form->SetTriggerMarker(false, settings.windowId, settings.operand, -1, 0.0, 0.0);
    } else {
        settings.edge = m_ui->ComboEdge->currentIndex();
        ShowLevelDecimalsOf(settings.edge);
        if (settings.mode == TriggerModeNone) {
            m_form->SetTriggerMarker(false, settings.windowId, settings.operand, -1, 0.0, 0.0);
        } else if (settings.IsTriggerMode() && settings.windowId != -1 &&
                   m_engine.IsWindowInUse(settings.windowId)) {
            // The offset box counts from the middle of the plot, the marker from its left edge:
            // with a plot time of 2000 and an offset of -500 the marker stands at 500.
            m_form->SetTriggerMarker(true, settings.windowId, settings.operand, settings.plotId,
                                     m_ui->SpinOffset->value() + m_plotTime / 2.0, level);
            // The level box shows the curve's displayed units, while the engine is given the raw
            // field value. Whether the field is signed goes along with it, because the same bits
            // mean different numbers otherwise.
            double raw = 0.0;
            bool isSigned = true;
            m_form->TriggerLevelToRaw(settings.windowId, settings.operand, settings.plotId, level,
                                      &raw, &isSigned);
            settings.level = raw;
            settings.signedField = isSigned;
        } else {
            // A trigger mode was chosen but its source is missing or its window has no captures,
            // so the engine is told there is no trigger.
            settings.mode = TriggerModeNone;
            settings.windowId = -1;
            settings.operand.clear();
            settings.plotId = -1;
            m_form->SetTriggerMarker(false, -1, QString(), -1, 0.0, 0.0);
        }
    }
    m_engine.SetTriggerSettings(settings);
}

// Edges 5 and 6 show the level without decimals, the others with two.
void ToolScope::ShowLevelDecimalsOf(int edge)
{
    const bool wholeNumbers = edge == kWholeNumberEdgeFirst || edge == kWholeNumberEdgeLast;
    const int decimals = wholeNumbers ? 0 : kLevelDecimals;
    // Setting the decimals formats the box anew: done on every typed key, it would turn a
    // half-typed "3." into "3.00" and lose the digits after it.
    if (m_ui->SpinLevel->decimals() != decimals) m_ui->SpinLevel->setDecimals(decimals);
}

// Serves the mode, source and edge boxes alike, so the index has no single meaning and the
// controls are read again instead.
void ToolScope::OnTriggerSelectChanged(int index)
{
    Q_UNUSED(index);
    OnTriggerEnabled(true);
    OnTriggerUpdateSelectedSourceColor();
}

void ToolScope::OnTriggerUpdateSelectedSourceColor()
{
    const int current = m_ui->ComboSource->currentIndex();
    // The fallback when no source is selected or the item carries no brush. Otherwise the curve's
    // colour, stored by OnChangeDataLabel, is used.
    QColor color = palette().color(QPalette::Text);
    if (current >= 0) {
        const QVariant foreground = m_ui->ComboSource->itemData(current, Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>()) color = foreground.value<QBrush>().color();
    }
    QPalette palette = m_ui->ComboSource->palette();
    // Both roles are set because the widget style decides which one draws a combo box's text.
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    m_ui->ComboSource->setPalette(palette);
}

void ToolScope::OnTriggerValueChanged(double value)
{
    Q_UNUSED(value);
    OnTriggerEnabled(true);
}

void ToolScope::OnTriggerOffsetEntered(double value)
{
    // Turns the offset from the middle into a time from the left edge, as the engine and the form
    // expect: plot time 2000 and value 250 give 1250.
    const double time = m_plotTime / 2.0 + value;
    m_engine.SetTriggerOffset(time);
    m_form->SetTriggerTime(time);
}

void ToolScope::OnTriggerOffsetChanged(double x)
{
    // The reverse conversion for a marker moved in the plot: x = 500 of 2000 becomes -500. The
    // engine learns of it through the box's valueChanged signal and OnTriggerOffsetEntered.
    m_ui->SpinOffset->setValue(x - m_plotTime / 2.0);
}

void ToolScope::OnTriggerLevelChanged(double value)
{
    m_ui->SpinLevel->setValue(value);
    // Called explicitly because setValue emits nothing when the new level rounds to the one
    // already shown.
    OnTriggerEnabled(true);
}

void ToolScope::OnTriggerDivChanged(double division)
{
    const double step = division * kLevelStepPerDivision;
    // A step of zero would make the box's arrows useless, so it becomes 1.0. A division of 5.0
    // gives a step of 0.5.
    const double wanted = step == 0.0 ? 1.0 : step;
    // A new step formats the box anew too, and every typed key of the level reports the
    // trigger curve's division again: only a division that changed may touch the box.
    if (m_ui->SpinLevel->singleStep() != wanted) m_ui->SpinLevel->setSingleStep(wanted);
}

void ToolScope::OnTotalPlotTimeChanged(double total)
{
    // Must be set before the range: setRange can clamp the offset and so call
    // OnTriggerOffsetEntered, which computes with m_plotTime.
    m_plotTime = total;
    m_engine.SetPlotTime(total);
    m_ui->SpinOffset->setRange(-total / 2.0, total / 2.0);
    m_ui->SpinOffset->setSingleStep(total / FormScopePlot::kDivisionsAcross);
    // Read after the range is set, so the clamped offset counts: going from 2000 to 1000 with an
    // offset of -800 clamps it to -500 and gives time 0. The time is passed on explicitly because
    // an unchanged offset sends no signal although the middle has moved; offset 0 goes from 1000
    // to 500.
    const double time = total / 2.0 + m_ui->SpinOffset->value();
    m_engine.SetTriggerOffset(time);
    m_form->SetTriggerTime(time);
}

void ToolScope::OnTriggerStatus(int state)
{
    if (state == TriggerArmed)
        PaintStatus(QStringLiteral("Armed"), Qt::red);
    else if (state == TriggerTriggered)
        PaintStatus(QStringLiteral("Triggered"), Qt::blue);
    else
        PaintStatus(QStringLiteral("Not Armed"), Qt::black);
}

void ToolScope::PaintStatus(const QString& text, const QColor& color)
{
    m_ui->LabelTriggerStatus->setText(text);
    QPalette palette = m_ui->LabelTriggerStatus->palette();
    palette.setColor(QPalette::WindowText, color);
    m_ui->LabelTriggerStatus->setPalette(palette);
}

void ToolScope::OnEnableRunningAvg(int windowId, QString operand, int plotId, bool on)
{
    m_engine.SetRunningAverage(windowId, operand, plotId, on);
}

void ToolScope::OnPlotRateOfChange(int windowId, QString operand, int plotId, bool on)
{
    m_engine.SetRateOfChange(windowId, operand, plotId, on);
    // The trigger is handed over again so that its level is converted after the switch to or from
    // rate of change.
    OnTriggerEnabled(true);
}

// Sources.

void ToolScope::OnAddDataFromMap(int windowId, QString key)
{
    const ConnectionStatus* status = FindWindow(windowId);
    if (status == nullptr) return;
    // The key has the form "set:block:field". Its first part names the map set to read and is also
    // given to the engine.
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() < 2) return;
    RecordFieldDescriptor item;
    // The item's scope serves as the operand, so an item without one cannot become a source.
    if (!FindMapItem(parts[0], key, item) || item.scope.isEmpty()) return;
    const DataRecordField field = FieldOf(item);
    const QString display = status->DisplayText();
    const QString connection = status->connection;
    const ScopePlotEntry entry =
        m_form->AddDataSource(windowId, item.scope, m_controller, field, display);
    // A negative id means the form made no curve. Leaving here keeps the engine and the source box
    // free of a source that is not drawn.
    if (entry.plotId < 0) return;
    // The engine must know the window before the item is appended: the first item added to an
    // empty box becomes current at once, which runs OnTriggerEnabled, and that asks the engine
    // whether the window is in use.
    m_engine.AssignWindow(windowId, connection, item.scope, entry.plotId, parts[0], field);
    AppendSourceItem(windowId, item.scope, entry.plotId, entry.label, entry.color);
    UpdateRemoveAllAction();
}

// Returns the new plot id, or a negative value when nothing was added: -1 for an unknown window,
// otherwise what the form returned.
int ToolScope::AddSourceByOperand(int windowId, const QString& operand)
{
    const ConnectionStatus* status = FindWindow(windowId);
    if (status == nullptr) return -1;
    const QString display = status->DisplayText();
    const QString connection = status->connection;
    const ScopePlotEntry entry =
        m_form->AddDataSource(windowId, operand, m_controller, DataRecordField(), display);
    if (entry.plotId < 0) return entry.plotId;
    // The operand is decoded once the window's controller description arrives (at Start).
    m_engine.AssignWindow(windowId, connection, operand, entry.plotId, QString(),
                          DataRecordField());
    AppendSourceItem(windowId, operand, entry.plotId, entry.label, entry.color);
    UpdateRemoveAllAction();
    return entry.plotId;
}

void ToolScope::AppendSourceItem(int windowId, const QString& operand, int plotId,
                                 const QString& label, const QColor& color)
{
    const ConnectionStatus* status = FindWindow(windowId);
    const QString display = status != nullptr ? status->DisplayText() : QString();
    m_ui->ComboSource->addItem(label + kLabelSeparator + display,
                               SourceKey(windowId, operand, plotId));
    // Adds the colour, which addItem does not take, and refreshes the box if this item is the
    // selected one.
    OnChangeDataLabel(windowId, operand, plotId, label, color);
}

void ToolScope::OnDeleteData(int windowId, QString operand, int plotId)
{
    const QString key = SourceKey(windowId, operand, plotId);
    for (int k = 0; k < m_ui->ComboSource->count(); ++k) {
        if (m_ui->ComboSource->itemData(k).toString().compare(key, Qt::CaseInsensitive) == 0) {
            // Removing the current item moves the selection, and that signal sets the trigger up
            // again from the item now selected. The loop ends here because the indexes behind it
            // have shifted.
            m_ui->ComboSource->removeItem(k);
            break;
        }
    }
    m_engine.RemoveOperand(windowId, operand, plotId);
    // When the last source goes, the plot is stopped. Its window is no longer in use by then, but
    // OnStopPlot still finds it in m_subscriptions and has its data record cancelled.
    if (m_engine.IsEmpty()) OnStopPlot();
    UpdateRemoveAllAction();
}

void ToolScope::OnChangeDataLabel(int windowId, QString operand, int plotId, QString label,
                                  QColor color)
{
    const ConnectionStatus* status = FindWindow(windowId);
    if (status != nullptr) {
        const QString key = SourceKey(windowId, operand, plotId);
        for (int k = 0; k < m_ui->ComboSource->count(); ++k) {
            if (m_ui->ComboSource->itemData(k).toString().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            m_ui->ComboSource->setItemText(k, label + kLabelSeparator + status->DisplayText());
            // The brush colours the entry in the list and is what
            // OnTriggerUpdateSelectedSourceColor reads for the closed box.
            m_ui->ComboSource->setItemData(k, QBrush(color), Qt::ForegroundRole);
        }
    }
    OnTriggerUpdateSelectedSourceColor();
}

// Start and stop.

void ToolScope::OnStartPlot()
{
    const QList<int> windows = WindowsInUse();
    // Old captures are dropped before the trigger is set, so a new run does not begin with data or
    // a finished capture of the last one.
    m_engine.ResetCaptures();
    m_engine.ClearCaptureReady();
    OnTriggerEnabled(true);
    if (windows.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Start Plot"), QStringLiteral("No plot data"),
                              QMessageBox::Ok);
        return;
    }
    // Set before the signal, since a directly connected receiver may answer through
    // ApplyCommandChannels before emit returns.
    m_pendingRequest = PendingStart;
    emit FireRequestCmdChannel(this, windows);
}

void ToolScope::ApplyCommandChannels(QList<ChannelRecord> channels)
{
    // Comes first so that fields are decoded with the current controller description before a
    // start uses them. An answer that arrives with nothing pending does only this.
    ApplyDeviceInfoOf(channels);
    if (m_pendingRequest == PendingStart) {
        // Cleared before the work begins, because StartChannels can open a message box whose event
        // loop may deliver another answer; that one must not start the plot again.
        m_pendingRequest = PendingNothing;
        StartChannels(channels);
    } else if (m_pendingRequest == PendingStop) {
        m_pendingRequest = PendingNothing;
        m_plotting = false;
        StopChannels(channels);
    }
}

void ToolScope::ApplyDeviceInfoOf(const QList<ChannelRecord>& channels)
{
    const QList<int> windows = WindowsInUse();
    const int triggerWindow = m_engine.TriggerSettings().windowId;
    QList<const ChannelRecord*> applied;
    // The lock covers only the engine's update. The form is updated after Unlock from the noted
    // channel pointers, which stay good because the list does not change during the call.
    m_engine.LockForWrite();
    for (int windowId : windows) {
        for (const ChannelRecord& channel : channels) {
            if (channel.status.window != windowId) continue;
            m_engine.ApplyDeviceInfo(windowId, channel.controller);
            applied.append(&channel);
            break;
        }
    }
    m_engine.Unlock();
    bool triggerAmong = false;
    for (const ChannelRecord* channel : applied) {
        m_form->ApplyDeviceInfo(channel->status.window, channel->controller);
        triggerAmong = triggerAmong || channel->status.window == triggerWindow;
    }
    // The trigger level is converted again with the field the window now decodes.
    if (triggerAmong) OnTriggerEnabled(true);
}

void ToolScope::StartChannels(const QList<ChannelRecord>& channels)
{
    bool usable = false;
    for (const ChannelRecord& channel : channels) {
        // One channel that is in use, enabled and connected is enough to go on.
        usable =
            usable || (m_engine.IsWindowInUse(channel.status.window) && channel.commandEnabled &&
                       channel.client != nullptr && channel.client->IsConnected());
    }
    if (!usable) {
        QMessageBox::critical(this, QStringLiteral("Start Scope"),
                              QStringLiteral("Not all channel are available"), QMessageBox::Ok);
        return;
    }
    // Zooming and tracing are switched off in the form for the run; StopChannels turns them back
    // on, tracing only if its action is still checked.
    m_form->OnEnableZoomer(false);
    m_form->OnTraceDataPoint(false);
    m_form->OnPlotData(true);
    if (m_timerId != 0) killTimer(m_timerId);
    m_timerId = 0;
    m_plotting = true;
    for (const ChannelRecord& channel : channels) {
        if (channel.status.dataRecords == 0 || channel.client == nullptr) continue;
        // Done before the in-use check, so a client left connected by an earlier run stops
        // delivering even if none of its sources remain.
        disconnect(channel.client, &CTervoClient::EventDataRecord, this,
                   &ToolScope::OnEvtDataRecord);
        if (!m_engine.IsWindowInUse(channel.status.window)) continue;
        // StartChannel has already scheduled the stop, which also cancels the channels started
        // before this one. The snapshot timer has not been started yet.
        if (!StartChannel(channel)) return;
    }
    m_timerId = startTimer(kSnapshotPeriodMs);
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Cancel)->setEnabled(true);
    m_ui->actionTraceDataPoint->setEnabled(false);
    // Recording begins after a delay, when every channel of the loop above has been set up, and
    // only if the plot is still running then.
    QTimer::singleShot(kStepDelayMs, this, &ToolScope::OnStartRecording);
}

// Prepares one window in the engine, reads the controller's TM and subscribes to its data records.
// Returns false after reporting a failure, with the stop already scheduled. It runs in the
// caller's thread, and each command may take up to its wait time.
bool ToolScope::StartChannel(const ChannelRecord& channel)
{
    const int windowId = channel.status.window;
    CTervoClient* client = channel.client;
    m_engine.SetDeviceId(windowId, static_cast<qint16>(client->GetConnectionInfo().connectionId));
    const QString mapSet = channel.controller.mapSet;
    RecordFieldDescriptor counter;
    // A map without this item does not stop the start; the engine is just given no counter field.
    if (FindMapItem(mapSet, mapSet + kCounterKey, counter))
        m_engine.SetCounterField(windowId, FieldOf(counter));

    // The first answer may still be the end of an earlier exchange: only the second counts.
    QByteArray reply;
    TervoError result =
        client->SendCommand("MG_TM\r", reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    reply.clear();
    result = client->SendCommand("MG_TM\r", reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    // A reply containing '?' is how the controller refuses a command, so it counts as a failure
    // even when the call itself succeeded.
    if (result < 0 || reply.contains('?')) {
        FailStart(QStringLiteral("Failed to obtain TM"), result, reply);
        return false;
    }
    bool isNumber = false;
    double tm = CleanReply(reply, true, false).toDouble(&isNumber);
    // The time base and the record period are both derived from tm, so text that is no number,
    // zero or a negative value is replaced by the default.
    if (!isNumber || tm <= 0.0) tm = kDefaultTm;
    m_engine.SetTimeBase(windowId, tm);

    const int rate = channel.controller.maxDrRate;
    const int period = ComputeDrPeriod(rate, tm, rate);
    // A period of 2 gives "DR2" and a carriage return.
    const QString command = QStringLiteral("DR") + QString::number(period) + QStringLiteral("\r");
    const int id = client->RequestDataRecord(command, period, m_engine.SubscriptionId(windowId));
    m_engine.SetSubscriptionId(windowId, id);
    // Kept here as well as in the engine, because a window leaves the engine with its last source
    // while its subscription must still be cancelled. It is noted before ApplyDataRecord, so a
    // request that fails there is cancelled too.
    m_subscriptions.insert(windowId, id);
    reply.clear();
    result = client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    if (result < 0 || reply.contains('?')) {
        FailStart(QStringLiteral("Failed to start data record"), result, reply);
        return false;
    }
    // Without the unique flag a repeated connection would hand each record to the engine twice.
    connect(client, &CTervoClient::EventDataRecord, this, &ToolScope::OnEvtDataRecord,
            Qt::UniqueConnection);
    return true;
}

void ToolScope::FailStart(const QString& title, TervoError result, const QByteArray& reply)
{
    QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
    // Deferred so that StartChannels can return before the channels are torn down again.
    QTimer::singleShot(kStepDelayMs, this, &ToolScope::OnStopPlot);
}

void ToolScope::StopChannels(const QList<ChannelRecord>& channels)
{
    for (const ChannelRecord& channel : channels) {
        if (channel.client == nullptr) continue;
        // Records are cut off first, so none arrives while the subscriptions are being cancelled
        // below.
        disconnect(channel.client, &CTervoClient::EventDataRecord, this,
                   &ToolScope::OnEvtDataRecord);
    }
    m_ui->actionTraceDataPoint->setEnabled(true);
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Ok)->setEnabled(m_connected);
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Cancel)->setEnabled(false);
    m_form->OnEnableZoomer(true);
    // The start switched tracing off in the form without touching the action, so the user's choice
    // is taken from there.
    m_form->OnTraceDataPoint(m_ui->actionTraceDataPoint->isChecked());
    m_form->OnPlotData(false);
    m_engine.SetRecording(false);
    // Every subscription this Scope made is cancelled, also that of a window whose last source
    // was removed meanwhile.
    for (const ChannelRecord& channel : channels) {
        const int windowId = channel.status.window;
        if (channel.client == nullptr || !m_subscriptions.contains(windowId)) continue;
        const int id = channel.client->RequestDataRecord(QStringLiteral("DR 0\r"), 0,
                                                         m_subscriptions[windowId]);
        // A window without sources is unknown to the engine by now, so only windows in use have
        // their id updated.
        if (m_engine.IsWindowInUse(windowId)) m_engine.SetSubscriptionId(windowId, id);
        QByteArray reply;
        // The outcome is not checked: a controller that fails to answer must not keep the others
        // from being stopped.
        channel.client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    }
    // Pages that did not answer are gone, and their clients with them.
    m_subscriptions.clear();
}

void ToolScope::OnStopPlot()
{
    QList<int> windows = WindowsInUse();
    // The last data is drawn before ResetCaptures discards it.
    if (!windows.isEmpty()) SnapshotAll();
    m_engine.ResetCaptures();
    m_engine.ClearCaptureReady();
    // Adds windows that hold a subscription but no source any more: with window 1 in use and
    // subscriptions for 1 and 2, channels are requested for both.
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        if (!windows.contains(it.key())) windows.append(it.key());
    }
    // Replaces a start that is still waiting, so the next answer stops instead.
    m_pendingRequest = PendingStop;
    emit FireRequestCmdChannel(this, windows);
}

void ToolScope::OnStartRecording()
{
    // A stop within the delay must not switch recording back on.
    if (m_plotting) m_engine.SetRecording(true);
}

void ToolScope::OnEvtDataRecord(TervoId sender, QByteArray record)
{
    // All clients share this slot; the sender id tells the engine whose record it is.
    m_engine.DispatchDataRecord(sender, record);
}

// Copies each window's buffers and hands them to the form. The engine stays locked over all
// windows, so no capture changes between one window's copy and the next.
void ToolScope::SnapshotAll()
{
    const QList<int> windows = WindowsInUse();
    m_engine.LockForWrite();
    for (int windowId : windows) {
        ChannelBufferList copies;
        m_engine.Snapshot(windowId, copies);
        ChannelBufferPointers buffers;
        // The form receives plain pointers into the copies. They are good only during
        // UpdatePlotData, since the copies are released right after it and go out of scope with
        // this pass.
        for (auto& copy : copies)
            buffers.append(copy.get());
        m_form->UpdatePlotData(windowId, buffers, m_engine.TimeBase(windowId));
        for (auto& copy : copies)
            copy->Release();
    }
    m_engine.Unlock();
}

void ToolScope::timerEvent(QTimerEvent* event)
{
    // Timers of the base class are passed on. The check for 0 covers the time when no snapshot
    // timer runs.
    if (event->timerId() != m_timerId || m_timerId == 0) {
        CTervoTool::timerEvent(event);
        return;
    }
    if (GetViewState() == ViewShown && m_plotting) SnapshotAll();
}

void ToolScope::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts come back as designed; the trigger status is the engine's, and an
        // armed trigger must not read "No Trigger" until its next change.
        const QString status = m_ui->LabelTriggerStatus->text();
        m_ui->retranslateUi(this);
        m_ui->LabelTriggerStatus->setText(status);
        // The retranslation puts the designed menu text back and may change fonts or items, so the
        // set-up is applied again.
        SetUpTriggerControls();
    }
    CTervoTool::changeEvent(event);
}

bool ToolScope::event(QEvent* event)
{
    const bool handled = CTervoTool::event(event);
    // A language change reaches the children after this window: the button box names its
    // standard buttons anew then ("OK", "Cancel"), so Start and Stop are named after it.
    if (event->type() == QEvent::LanguageChange) NameStartButtons();
    return handled;
}

void ToolScope::NameStartButtons()
{
    // The standard buttons keep their roles under the new names: Ok sends accepted and so runs
    // OnStartPlot, Cancel sends rejected and runs OnStopPlot.
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
    m_ui->ButtonBoxStart->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Stop"));
}

// Window order.

void ToolScope::SetWindowOrder(QList<ConnectionStatus> order)
{
    // The base class goes first, because the FindWindow calls below must search the new order.
    CTervoTool::SetWindowOrder(order);
    for (int k = 0; k < m_ui->ComboSource->count(); ++k) {
        const QStringList parts =
            m_ui->ComboSource->itemData(k).toString().split(kKeySeparator, Qt::KeepEmptyParts);
        if (parts.size() != 3) continue;
        const ConnectionStatus* status = FindWindow(parts[0].toInt());
        if (status == nullptr) continue;
        // The item's text up to the first space is kept as the label: "_TPA - A" becomes "_TPA -
        // B" when the window's display text changes from A to B.
        const QString firstWord = m_ui->ComboSource->itemText(k).section(QLatin1Char(' '), 0, 0);
        m_ui->ComboSource->setItemText(k, firstWord + kLabelSeparator + status->DisplayText());
    }
    QList<int> vanished;
    for (int windowId : WindowsInUse()) {
        if (FindWindow(windowId) == nullptr) vanished.append(windowId);
    }
    // The stop comes before the form drops the vanished windows' sources, so that the last
    // snapshot and the list of windows to cancel still include them.
    if (!vanished.isEmpty()) OnStopPlot();
    m_form->ApplyWindowOrder(order);
    for (int windowId : vanished)
        m_form->RemoveWindowSources(windowId);
    emit FireRequestAllChannel(this);
}

// Actions.

void ToolScope::on_actionPreferences_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint());
}

void ToolScope::on_actionToolHelp_triggered()
{
    HelpLauncher()->ShowHelp(
        BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), HelpMenu, kHelpTopic));
}

void ToolScope::on_actionPrint_triggered()
{
    m_printer.Print(centralWidget(), this);
}

void ToolScope::on_actionRemoveAllSources_triggered()
{
    m_form->RemoveAllSources();
    // Set directly, without waiting for the form to report each deletion.
    m_ui->actionRemoveAllSources->setEnabled(false);
}

void ToolScope::on_actionChooseSources_triggered()
{
    PostChooseSourcesEvent(ToolKindScope, m_connectionStatus.window, ToolKindSource,
                           m_connectionStatus.window);
}
