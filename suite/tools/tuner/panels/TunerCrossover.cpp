/*
 * Turns the pulse settings and the wanted response into a crossover tuning program, and shows the
 * gains polled from the controller. The response is held twice, in hertz by a spin box and in
 * tenths of a hertz by a slider; each updates the other, and the two stored connections are cut
 * and renewed to stop the change from echoing back. The Autocrossover check box selects which
 * program is built and whether polling also updates the response. The remaining overrides hand
 * TunerPanel the combo boxes, the settings and the run state of this panel.
 */
#include "tools/tuner/panels/TunerCrossover.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtWidgets/QPushButton>

#include "tools/tuner/panels/TunerParameters.h"
#include "tools/tuner/program/TuningProgramBuilder.h"
#include "tools/tuner/run/TunerReplies.h"
#include "ui_TunerCrossover.h"

namespace {

// The response slider counts tenths of a hertz; the gain sliders thousandths.
constexpr double kSliderTenths = 10.0;
constexpr double kGainScale = 1000.0;
// Hertz to radians a second, as the tuning program takes the response.
constexpr double kTwoPi = 2 * 3.14159265;

}  // namespace

TunerCrossover::TunerCrossover(QWidget* parent)
    : TunerPanel(parent), m_ui(std::make_unique<Ui::TunerCrossover>())
{
    m_ui->setupUi(this);
    SetUpButtons(m_ui->ButtonOperation);
    connect(m_ui->ButtonOperation, &QDialogButtonBox::rejected, this,
            &TunerCrossover::OnStopTuning);
    // Both links have to exist before the defaults are loaded, because OnLoadDefault sets only the
    // spin box and relies on OnFreqSpinChanged to move the slider.
    ConnectSlider();
    ConnectSpin();
    OnLoadDefault();
}

TunerCrossover::~TunerCrossover()
{
    // The child widgets outlive m_ui, which both slots use, so the links are cut while it still
    // exists.
    disconnect(m_spinConnection);
    disconnect(m_sliderConnection);
}

void TunerCrossover::ConnectSpin()
{
    // The handle is kept so that OnFreqSliderMoved can remove this one connection and leave others
    // on the box alone.
    m_spinConnection = connect(m_ui->SpinResponse, qOverload<double>(&QDoubleSpinBox::valueChanged),
                               this, &TunerCrossover::OnFreqSpinChanged);
}

void TunerCrossover::ConnectSlider()
{
    m_sliderConnection = connect(m_ui->SliderResponse, &QSlider::valueChanged, this,
                                 &TunerCrossover::OnFreqSliderMoved);
}

void TunerCrossover::OnFreqSliderMoved(int value)
{
    // Slider position 255 becomes 25.5 Hz. With the link left in place, the new value would call
    // OnFreqSpinChanged and set the slider again while it is being moved.
    disconnect(m_spinConnection);
    m_ui->SpinResponse->setValue(value / kSliderTenths);
    ConnectSpin();
}

void TunerCrossover::OnFreqSpinChanged(double value)
{
    // The slider is coarser than a typed value can be: 25.57 puts it at 255, and with the link in
    // place OnFreqSliderMoved would overwrite the box with 25.5.
    disconnect(m_sliderConnection);
    m_ui->SliderResponse->setValue(static_cast<int>(value * kSliderTenths));
    ConnectSlider();
}

void TunerCrossover::OnLoadDefault()
{
    const TunerParameters defaults;
    m_ui->ComboAxis->setCurrentIndex(defaults.CrossoverAxis);
    m_ui->SpinMagnitude->setValue(defaults.CrossoverMagnitude);
    m_ui->SpinDuration->setValue(defaults.CrossoverDuration);
    m_ui->ComboProfile->setCurrentIndex(defaults.CrossoverProfile);
    m_ui->CheckAutoTurne->setChecked(defaults.CrossoverAutoTune);
    m_ui->SpinResponse->setValue(defaults.CrossoverResponse);
    // Sent last, so that a receiver finds all the defaults in place.
    emit FireRestoreDefault();
}

QComboBox* TunerCrossover::AxisCombo() const
{
    return m_ui->ComboAxis;
}

QComboBox* TunerCrossover::ProfileCombo() const
{
    return m_ui->ComboProfile;
}

void TunerCrossover::SetRunControls(bool running)
{
    RestoreButton()->setEnabled(!running);
    m_ui->GroupSetup->setEnabled(!running);
    m_ui->CheckAutoTurne->setEnabled(!running);
    // The response is the controller's to find while Autocrossover is on.
    m_ui->GroupSystem->setEnabled(!running && !m_ui->CheckAutoTurne->isChecked());
}

QString TunerCrossover::SettingsGroup() const
{
    return QStringLiteral("Crossover");
}

void TunerCrossover::WriteSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("Axis"), m_ui->ComboAxis->currentIndex());
    settings.setValue(QStringLiteral("Magnitude"), m_ui->SpinMagnitude->value());
    settings.setValue(QStringLiteral("Duration"), m_ui->SpinDuration->value());
    settings.setValue(QStringLiteral("Profile"), m_ui->ComboProfile->currentIndex());
    settings.setValue(QStringLiteral("AutoTune"), m_ui->CheckAutoTurne->isChecked());
    settings.setValue(QStringLiteral("Response"), m_ui->SpinResponse->value());
}

void TunerCrossover::ReadSettings(QSettings& settings)
{
    ReadIndex(settings, QStringLiteral("Axis"), m_ui->ComboAxis);
    // Each stored value falls back to what the control shows now, so a first start without stored
    // settings keeps the defaults loaded by the constructor.
    m_ui->SpinMagnitude->setValue(
        settings.value(QStringLiteral("Magnitude"), m_ui->SpinMagnitude->value()).toDouble());
    m_ui->SpinDuration->setValue(
        settings.value(QStringLiteral("Duration"), m_ui->SpinDuration->value()).toInt());
    ReadIndex(settings, QStringLiteral("Profile"), m_ui->ComboProfile);
    m_ui->CheckAutoTurne->setChecked(
        settings.value(QStringLiteral("AutoTune"), m_ui->CheckAutoTurne->isChecked()).toBool());
    // When this changes the box, OnFreqSpinChanged brings the slider along, so the slider needs no
    // key of its own.
    m_ui->SpinResponse->setValue(
        settings.value(QStringLiteral("Response"), m_ui->SpinResponse->value()).toDouble());
}

QString TunerCrossover::BuildTuningProgram(const TunerProfileSetting& profile)
{
    TuningProgramParameters parameters;
    parameters.Axis = AxisLetter();
    // The box is in hertz and the program takes radians a second: 25 Hz becomes about 157.08.
    parameters.SysResponse = m_ui->SpinResponse->value() * kTwoPi;
    parameters.PulseM = m_ui->SpinMagnitude->value();
    parameters.PulseD = m_ui->SpinDuration->value();
    return m_ui->CheckAutoTurne->isChecked()
               ? TuningProgramBuilder::BuildAutocrossover(parameters, profile)
               : TuningProgramBuilder::BuildCrossover(parameters, profile);
}

void TunerCrossover::ShowPolledResults(double kd, double kp, double ki, const Query& query)
{
    // Only Autocrossover asks for the frequency; otherwise the response is the user's input and
    // polling must not change it.
    if (m_ui->CheckAutoTurne->isChecked()) {
        const double crossover = ReplyToDouble(query(QStringLiteral("CF=\r")));
        // A reply of 157.08 radians a second is 25 Hz and puts the slider at 250.
        // OnFreqSliderMoved then writes 25.0 into the spin box, so the response found is also what
        // a later BuildTuningProgram or WriteSettings reads.
        m_ui->SliderResponse->setValue(
            static_cast<int>(crossover / kRadiansPerTurn * kSliderTenths));
    }
    m_ui->SpinKD->setValue(kd);
    // The slider receives thousandths with the rest cut off, so the spin box is set from the gain
    // itself and not from the slider.
    m_ui->SliderKD->setValue(static_cast<int>(kd * kGainScale));
    m_ui->SpinKP->setValue(kp);
    m_ui->SliderKP->setValue(static_cast<int>(kp * kGainScale));
    m_ui->SpinKI->setValue(ki);
    m_ui->SliderKI->setValue(static_cast<int>(ki * kGainScale));
}

void TunerCrossover::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    m_ui->retranslateUi(this);
    ResetLists();
}
