/*
 * Connects the iterative form to the shared tuning run. The base class drives the buttons and the
 * settings frame and calls back here for the axis, the stored keys and the program text. Each
 * value is read from the controls at the moment it is asked for, and the nine gain range fields go
 * through m_ranges throughout.
 */
#include "tools/tuner/panels/TunerIterative.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtWidgets/QPushButton>

#include "tools/tuner/panels/TunerParameters.h"
#include "tools/tuner/program/TuningProgramBuilder.h"
#include "ui_TunerIterative.h"

TunerIterative::TunerIterative(QWidget* parent)
    : TunerPanel(parent), m_ui(std::make_unique<Ui::TunerIterative>())
{
    m_ui->setupUi(this);
    // m_ranges has to be bound to the form's controls before OnLoadDefault below, which writes
    // through it.
    m_ranges = GainRangeControls::Of(*m_ui);
    SetUpButtons(m_ui->ButtonOperation);
    // SetUpButtons connects Tune and Restore Defaults but not Cancel, because the Manual panel
    // needs a different stop.
    connect(m_ui->ButtonOperation, &QDialogButtonBox::rejected, this,
            &TunerIterative::OnStopTuning);
    OnLoadDefault();
}

TunerIterative::~TunerIterative() = default;

void TunerIterative::OnLoadDefault()
{
    const TunerParameters d;
    m_ui->ComboAxis->setCurrentIndex(d.IterativeAxis);
    m_ui->ComboProfile->setCurrentIndex(d.IterativeProfile);
    m_ui->SpinDistance->setValue(d.IterativeDistance);
    m_ui->SpinSpeed->setValue(d.IterativeSpeed);
    m_ui->SpinAcDc->setValue(d.IterativeAcDc);
    // The order is minimum, maximum, increment for KD, KP and KI, while TunerParameters declares
    // each maximum first.
    m_ranges.SetValues({d.IterativeKDMin, d.IterativeKDMax, d.IterativeKDInc, d.IterativeKPMin,
                        d.IterativeKPMax, d.IterativeKPInc, d.IterativeKIMin, d.IterativeKIMax,
                        d.IterativeKIInc});
    emit FireRestoreDefault();
}

QComboBox* TunerIterative::AxisCombo() const
{
    return m_ui->ComboAxis;
}

QComboBox* TunerIterative::ProfileCombo() const
{
    return m_ui->ComboProfile;
}

void TunerIterative::SetRunControls(bool running)
{
    // Restore Defaults would rewrite the setup and range fields, so it is locked together with
    // them during a run.
    RestoreButton()->setEnabled(!running);
    m_ui->GroupSetup->setEnabled(!running);
    m_ui->GroupFilter->setEnabled(!running);
}

QString TunerIterative::SettingsGroup() const
{
    return QStringLiteral("Iterative");
}

void TunerIterative::WriteSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("Axis"), m_ui->ComboAxis->currentIndex());
    settings.setValue(QStringLiteral("Profile"), m_ui->ComboProfile->currentIndex());
    settings.setValue(QStringLiteral("Distance"), m_ui->SpinDistance->value());
    settings.setValue(QStringLiteral("Speed"), m_ui->SpinSpeed->value());
    // AC/DC is not kept: it starts from its default with every new panel.
    m_ranges.Write(settings);
}

void TunerIterative::ReadSettings(QSettings& settings)
{
    ReadIndex(settings, QStringLiteral("Axis"), m_ui->ComboAxis);
    ReadIndex(settings, QStringLiteral("Profile"), m_ui->ComboProfile);
    // A missing key falls back to the number now on the form, so a partial entry changes only what
    // it holds.
    m_ui->SpinDistance->setValue(
        settings.value(QStringLiteral("Distance"), m_ui->SpinDistance->value()).toInt());
    m_ui->SpinSpeed->setValue(
        settings.value(QStringLiteral("Speed"), m_ui->SpinSpeed->value()).toInt());
    m_ranges.Read(settings);
}

QString TunerIterative::BuildTuningProgram(const TunerProfileSetting& profile)
{
    TuningProgramParameters parameters;
    parameters.Axis = AxisLetter();
    m_ranges.FillParameters(parameters);
    parameters.IterDist = m_ui->SpinDistance->value();
    parameters.IterSpeed = m_ui->SpinSpeed->value();
    parameters.IterAcDc = m_ui->SpinAcDc->value();
    return TuningProgramBuilder::BuildIterative(parameters, profile);
}

void TunerIterative::ShowPolledResults(double kd, double kp, double ki, const Query&)
{
    m_ranges.ShowGains(kd, kp, ki);
}

void TunerIterative::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    m_ui->retranslateUi(this);
    // Runs after retranslateUi so that the lists end up with the items ResetLists adds.
    ResetLists();
}
