/*
 * Keeps the gain sliders and spin boxes in step and repeats the test move while Loop is checked.
 * Each side's handler cuts the other side's connections while it writes there, so a change does
 * not bounce back. FinishTuning either releases the controls or starts the one-shot timer, whose
 * timeout calls OnStartTuning for the next run.
 */
#include "tools/tuner/panels/TunerManual.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtWidgets/QPushButton>

#include "tools/tuner/panels/TunerParameters.h"
#include "ui_TunerManual.h"

namespace {

// Sliders hold whole numbers, so they carry a gain times 1000: 1.25 is 1250.
constexpr double kGainScale = 1000.0;
// KD and KP move in eighths: the slider's thousandths round up to the next 125.
constexpr int kEighth = 125;

// For 130 the division gives 1 with 5 left over, so the result is two eighths, 0.25; an exact 250
// also gives 0.25, and 0 stays 0.
double EighthsAbove(int sliderValue)
{
    int eighths = sliderValue / kEighth;
    if (sliderValue % kEighth != 0) ++eighths;
    return eighths * kEighth / kGainScale;
}

}  // namespace

TunerManual::TunerManual(QWidget* parent)
    : TunerPanel(parent), m_ui(std::make_unique<Ui::TunerManual>())
{
    m_ui->setupUi(this);
    SetUpButtons(m_ui->ButtonOperation);
    // Cancel goes to OnForceTuningStop, since a plain OnStopTuning would leave Loop checked and
    // another run would follow.
    connect(m_ui->ButtonOperation, &QDialogButtonBox::rejected, this,
            &TunerManual::OnForceTuningStop);
    // Passes on changes made by code too: clearing a list with a selection sends -1, so receivers
    // must expect an index without an axis.
    connect(m_ui->ComboAxis, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TunerManual::FireChangeAxis);
    ConnectSliders();
    ConnectSpins();
    // FinishTuning starts the timer anew for each run, so the pause counts from the end of a run
    // and a long run cannot overlap the next.
    m_loopTimer.setSingleShot(true);
    m_loopTimer.setInterval(kLoopPauseMs);
    connect(&m_loopTimer, &QTimer::timeout, this, [this] {
        if (m_ui->CheckLoop->isChecked()) OnStartTuning();
    });
    OnLoadDefault();
}

TunerManual::~TunerManual()
{
    // The sliders and spin boxes are child widgets, deleted by the QWidget base after this class's
    // members are gone, so their signals are cut here.
    m_loopTimer.stop();
    DisconnectAll(m_spinConnections);
    DisconnectAll(m_sliderConnections);
}

void TunerManual::DisconnectAll(QList<QMetaObject::Connection>& connections)
{
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    // Every change disconnects and reconnects, so the list would grow with dead handles if it were
    // not emptied.
    connections.clear();
}

// Expects the old connections to be gone; otherwise one change would run the slot twice.
void TunerManual::ConnectSpins()
{
    for (QDoubleSpinBox* spin : {m_ui->SpinKD, m_ui->SpinKP, m_ui->SpinKI})
        m_spinConnections << connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                                     &TunerManual::OnFreqSpinChanged);
}

void TunerManual::ConnectSliders()
{
    for (QSlider* slider : {m_ui->SliderKD, m_ui->SliderKP, m_ui->SliderKI})
        m_sliderConnections << connect(slider, &QSlider::valueChanged, this,
                                       &TunerManual::OnFreqSliderMoved);
}

void TunerManual::OnFreqSliderMoved(int)
{
    // With the spin boxes still connected, a slider at 130 would be pushed on to 250 by its own
    // rounded value.
    DisconnectAll(m_spinConnections);
    m_ui->SpinKD->setValue(EighthsAbove(m_ui->SliderKD->value()));
    m_ui->SpinKP->setValue(EighthsAbove(m_ui->SliderKP->value()));
    m_ui->SpinKI->setValue(m_ui->SliderKI->value() / kGainScale);
    ConnectSpins();
}

void TunerManual::OnFreqSpinChanged(double)
{
    // With the sliders still connected, a typed KP of 0.3 would set its slider to 300 and come
    // back as 0.375.
    DisconnectAll(m_sliderConnections);
    m_ui->SliderKD->setValue(static_cast<int>(m_ui->SpinKD->value() * kGainScale));
    m_ui->SliderKP->setValue(static_cast<int>(m_ui->SpinKP->value() * kGainScale));
    m_ui->SliderKI->setValue(static_cast<int>(m_ui->SpinKI->value() * kGainScale));
    ConnectSliders();
}

QString TunerManual::AxisText() const
{
    return m_ui->ComboAxis->currentText();
}

TunerAdvanceSetting TunerManual::Gains() const
{
    TunerAdvanceSetting gains;
    gains.KP = m_ui->SpinKP->value();
    gains.KD = m_ui->SpinKD->value();
    gains.KI = m_ui->SpinKI->value();
    return gains;
}

void TunerManual::SetGains(const TunerAdvanceSetting& gains)
{
    m_ui->SpinKP->setValue(gains.KP);
    m_ui->SpinKD->setValue(gains.KD);
    m_ui->SpinKI->setValue(gains.KI);
    // A spin box emits nothing when it is given the value it already has, so the sliders are
    // aligned explicitly; the argument is not used.
    OnFreqSpinChanged(0);
}

void TunerManual::SetTuneEnabled(bool allowed)
{
    if (m_ui->CheckLoop->isChecked()) return;
    TunerPanel::SetTuneEnabled(allowed);
}

void TunerManual::OnForceTuningStop()
{
    // FinishTuning reads this box to decide on another run, so it is cleared before the stop is
    // requested. Stopping the timer covers a Cancel during the pause.
    m_ui->CheckLoop->setChecked(false);
    m_loopTimer.stop();
    OnStopTuning();
}

void TunerManual::OnLoadDefault()
{
    const TunerParameters defaults;
    m_ui->ComboAxis->setCurrentIndex(defaults.ManualAxis);
    m_ui->ComboProfile->setCurrentIndex(defaults.ManualProfile);
    m_ui->CheckLoop->setChecked(defaults.ManualLoop);
    emit FireRestoreDefault();
}

QComboBox* TunerManual::AxisCombo() const
{
    return m_ui->ComboAxis;
}

QComboBox* TunerManual::ProfileCombo() const
{
    return m_ui->ComboProfile;
}

void TunerManual::SetRunControls(bool running)
{
    // The gains stay editable during a run: the next run of the loop takes them.
    m_ui->GroupSetup->setEnabled(!running);
}

void TunerManual::FinishTuning()
{
    // While looping, the setup stays locked and Cancel stays enabled through the pause, so the
    // user can still end the loop.
    const bool looping = m_ui->CheckLoop->isChecked();
    if (!looping) {
        TuneButton()->setEnabled(true);
        CancelButton()->setEnabled(false);
        SetRunControls(false);
    }
    Run().Reset();
    emit FireStopTuning();
    if (looping) m_loopTimer.start();
}

QString TunerManual::SettingsGroup() const
{
    return QStringLiteral("Manual");
}

void TunerManual::WriteSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("Axis"), m_ui->ComboAxis->currentIndex());
    settings.setValue(QStringLiteral("Profile"), m_ui->ComboProfile->currentIndex());
    settings.setValue(QStringLiteral("AutoLoop"), m_ui->CheckLoop->isChecked());
}

void TunerManual::ReadSettings(QSettings& settings)
{
    ReadIndex(settings, QStringLiteral("Axis"), m_ui->ComboAxis);
    ReadIndex(settings, QStringLiteral("Profile"), m_ui->ComboProfile);
    // Only checks the box; the loop begins with the next run that is started.
    m_ui->CheckLoop->setChecked(
        settings.value(QStringLiteral("AutoLoop"), m_ui->CheckLoop->isChecked()).toBool());
}

void TunerManual::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    m_ui->retranslateUi(this);
    ResetLists();
}
