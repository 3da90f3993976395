/*
 * Runs the part of a tuning session that does not depend on the method. OnStartTuning only
 * prepares the controls and emits FireStartTuning; the run itself begins when BeginSession is
 * called. From then on TuningRun works through the hooks, its signals are passed on unchanged, and
 * FinishTuning hands the controls back. A derived panel must set up its form and call SetUpButtons
 * first, because the button accessors use m_buttons without a check.
 */
#include "tools/tuner/panels/TunerPanel.h"

#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include "framework/ToolKind.h"
#include "framework/preferences/DialogToolProperty.h"
#include "settings/SettingsAccess.h"

namespace {

const char kWindowsArray[] = "Windows";
constexpr int kListedAxes = 8;

}  // namespace

TunerPanel::TunerPanel(QWidget* parent) : QWidget(parent), m_run(*this)
{
    connect(&m_run, &TuningRun::FireNewDataReady, this, &TunerPanel::FireNewDataReady);
    connect(&m_run, &TuningRun::FireDebugTuneProgram, this, &TunerPanel::FireDebugTuneProgram);
    connect(&m_run, &TuningRun::FireDebugMotionProgram, this, &TunerPanel::FireDebugMotionProgram);
    connect(&m_run, &TuningRun::FireProgressInfo, this, &TunerPanel::FireProgressInfo);
    connect(&m_run, &TuningRun::FireProgressRange, this, &TunerPanel::FireProgressRange);
    connect(&m_run, &TuningRun::FireProgressMaxRange, this, &TunerPanel::FireProgressMaxRange);
    connect(&m_run, &TuningRun::FireProgressValue, this, &TunerPanel::FireProgressValue);
    connect(&m_run, &TuningRun::FireProgressVisible, this, &TunerPanel::FireProgressVisible);
}

// The derived panel is already destroyed here, so nothing in this reset may depend on a hook that
// only a derived panel implements.
TunerPanel::~TunerPanel()
{
    m_run.Reset();
    m_run.disconnect(this);
}

void TunerPanel::SetUpButtons(QDialogButtonBox* buttons)
{
    m_buttons = buttons;
    // Tune is the form's standard Ok button renamed, which is why accepted starts a run. The
    // form's box must also contain Cancel and Restore Defaults, or button() returns null.
    TuneButton()->setText(tr("Tune"));
    TuneButton()->setEnabled(false);
    CancelButton()->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TunerPanel::OnStartTuning);
    connect(RestoreButton(), &QPushButton::clicked, this, &TunerPanel::OnLoadDefault);
}

QPushButton* TunerPanel::TuneButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QPushButton* TunerPanel::CancelButton() const
{
    return m_buttons->button(QDialogButtonBox::Cancel);
}

QPushButton* TunerPanel::RestoreButton() const
{
    return m_buttons->button(QDialogButtonBox::RestoreDefaults);
}

void TunerPanel::BeginSession(TunerProfileSetting profile, CTervoClient* client,
                              CProcCommand* worker)
{
    m_run.BeginSession(profile, client, worker);
}

void TunerPanel::SetControllerInfo(const ControllerInfo& controller)
{
    m_run.SetControllerInfo(controller);
    QComboBox* axes = AxisCombo();
    // Read before clear(), which drops the selection.
    const int previous = axes->currentIndex();
    axes->clear();
    for (int axis = 0; axis < controller.maxAxis; ++axis)
        axes->addItem(QString(QLatin1Char(static_cast<char>('A' + axis))));
    // Filling an empty combo box selects its first item, so having no selection must be put back
    // explicitly. Otherwise the index is kept if it still exists: with four axes, index 2 stays on
    // C, while index 5 falls back to A.
    if (previous < 0)
        axes->setCurrentIndex(-1);
    else
        axes->setCurrentIndex(previous < axes->count() ? previous : 0);
}

void TunerPanel::GetTuningData(QList<qint32>& rp, QList<qint32>& tp, QList<qint32>& te,
                               QList<double>& tt) const
{
    m_run.GetTuningData(rp, tp, te, tt);
}

void TunerPanel::SetTuneEnabled(bool allowed)
{
    TuneButton()->setEnabled(allowed && !m_run.IsActive());
    CancelButton()->setEnabled(m_run.IsActive());
}

void TunerPanel::OnStartTuning()
{
    TuneButton()->setEnabled(false);
    CancelButton()->setEnabled(true);
    SetRunControls(true);
    {
        // The preferences as the Preferences dialog loads them, without showing it.
        DialogToolProperty preferences(QString(), 0, nullptr);
        // The flag is set before FireStartTuning because a directly connected slot may begin the
        // session before that emit returns.
        m_run.SetRestoreFlag(preferences.Settings().TunerRestore);
    }
    emit FireStartTuning();
}

void TunerPanel::OnStopTuning()
{
    // Only a request: the buttons keep their running state until FinishTuning.
    m_run.RequestStop();
}

void TunerPanel::OnAsyncOpDone() {}

void TunerPanel::OnAsyncOpStart()
{
    m_run.OnAsyncOpStart();
}

void TunerPanel::OnAsyncOpEnd()
{
    m_run.OnAsyncOpEnd();
}

void TunerPanel::FinishTuning()
{
    TuneButton()->setEnabled(true);
    CancelButton()->setEnabled(false);
    SetRunControls(false);
    // Reset comes before the signal, so slots that query the panel meet a run that has already
    // been reset.
    m_run.Reset();
    emit FireStopTuning();
}

QString TunerPanel::AxisLetter() const
{
    // Empty when no axis is selected.
    return AxisCombo()->currentText();
}

int TunerPanel::TestProfileIndex() const
{
    return ProfileCombo()->currentIndex();
}

bool TunerPanel::IsTuneButtonEnabled() const
{
    return TuneButton()->isEnabled();
}

void TunerPanel::SetCancelButtonEnabled(bool enabled)
{
    CancelButton()->setEnabled(enabled);
}

// Nests group, tool kind, window array and panel group, and closes them in reverse order.
// QSettings numbers array entries from 1, so windowIndex 2 is stored under Windows/3. Passing
// windowCount stores the array size whichever window saves.
void TunerPanel::SaveSettings(const QString& group, int toolKind, int windowIndex, int windowCount)
{
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(toolKind));
    settings.beginWriteArray(QLatin1String(kWindowsArray), windowCount);
    settings.setArrayIndex(windowIndex);
    settings.beginGroup(SettingsGroup());
    WriteSettings(settings);
    settings.endGroup();
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

// Opens the same levels that SaveSettings writes, so a change to the nesting has to be made in
// both.
void TunerPanel::LoadSettings(const QString& group, int toolKind, int windowIndex)
{
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(toolKind));
    const int size = settings.beginReadArray(QLatin1String(kWindowsArray));
    if (size >= windowIndex) {
        settings.setArrayIndex(windowIndex);
        settings.beginGroup(SettingsGroup());
        ReadSettings(settings);
        settings.endGroup();
    }
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
}

void TunerPanel::ReadIndex(QSettings& settings, const QString& key, QComboBox* combo)
{
    const int index = settings.value(key, combo->currentIndex()).toInt();
    // An index the list lacks is ignored, such as 6 with four axes listed, so the axis list should
    // be filled before settings are loaded.
    if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

void TunerPanel::ResetLists()
{
    // Lists A to H whatever the controller has; SetControllerInfo narrows it to the real axes.
    AxisCombo()->clear();
    for (int axis = 0; axis < kListedAxes; ++axis)
        AxisCombo()->addItem(QString(QLatin1Char(static_cast<char>('A' + axis))));
    // The order is fixed: TestProfileIndex returns the position, and TunerParameters stores
    // defaults by it, such as 2 for Sine Wave.
    ProfileCombo()->clear();
    ProfileCombo()->addItems(
        {tr("Step Response"), tr("Profiled Move"), tr("Sine Wave"), tr("XQ"), tr("None")});
}

bool TunerPanel::event(QEvent* event)
{
    // A language change can arrive before SetUpButtons has run, hence the test of m_buttons below.
    const bool handled = QWidget::event(event);
    // The button box retranslates its standard buttons after the panel: Tune is named again.
    if (event->type() == QEvent::LanguageChange && m_buttons) TuneButton()->setText(tr("Tune"));
    return handled;
}
