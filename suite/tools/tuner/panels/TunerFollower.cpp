/*
 * Builds the tuning program that searches a gain range while the axis follows a curve, and shows
 * the gains being tried with the best error so far. The nine range values and the gain display are
 * left to m_ranges, which works directly on this form's widgets; the panel itself handles axis,
 * profile, distance and frequency. Defaults or stored settings fill the widgets, and
 * BuildTuningProgram reads them afresh on each call.
 */
#include "tools/tuner/panels/TunerFollower.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtWidgets/QPushButton>

#include "tools/tuner/panels/TunerParameters.h"
#include "tools/tuner/program/TuningProgramBuilder.h"
#include "tools/tuner/run/TunerReplies.h"
#include "ui_TunerFollower.h"

TunerFollower::TunerFollower(QWidget* parent)
    : TunerPanel(parent), m_ui(std::make_unique<Ui::TunerFollower>())
{
    m_ui->setupUi(this);
    // The form's widget pointers are set by setupUi, so the grid can be taken only after it, and
    // it must be in place before OnLoadDefault writes through it.
    m_ranges = GainRangeControls::Of(*m_ui);
    SetUpButtons(m_ui->ButtonOperation);
    connect(m_ui->ButtonOperation, &QDialogButtonBox::rejected, this, &TunerFollower::OnStopTuning);
    OnLoadDefault();
}

TunerFollower::~TunerFollower() = default;

void TunerFollower::OnLoadDefault()
{
    const TunerParameters d;
    m_ui->ComboAxis->setCurrentIndex(d.FollowerAxis);
    m_ui->ComboProfile->setCurrentIndex(d.FollowerProfile);
    m_ui->SpinDistance->setValue(d.FollowerMagnitude);
    m_ui->SpinFrequency->setValue(d.FollowerFrequency);
    // The values are matched by position: minimum, maximum and increment for KD, then KP, then KI.
    // All are doubles, so a swapped pair would still compile.
    m_ranges.SetValues({d.FollowerKDMin, d.FollowerKDMax, d.FollowerKDInc, d.FollowerKPMin,
                        d.FollowerKPMax, d.FollowerKPInc, d.FollowerKIMin, d.FollowerKIMax,
                        d.FollowerKIInc});
    emit FireRestoreDefault();
}

QComboBox* TunerFollower::AxisCombo() const
{
    return m_ui->ComboAxis;
}

QComboBox* TunerFollower::ProfileCombo() const
{
    return m_ui->ComboProfile;
}

void TunerFollower::SetRunControls(bool running)
{
    RestoreButton()->setEnabled(!running);
    // The program is built from values read once, so edits made during a run would not reach it.
    m_ui->GroupSetup->setEnabled(!running);
    m_ui->GroupFilter->setEnabled(!running);
}

QString TunerFollower::SettingsGroup() const
{
    return QStringLiteral("Follower");
}

void TunerFollower::WriteSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("Axis"), m_ui->ComboAxis->currentIndex());
    settings.setValue(QStringLiteral("Profile"), m_ui->ComboProfile->currentIndex());
    settings.setValue(QStringLiteral("Distance"), m_ui->SpinDistance->value());
    settings.setValue(QStringLiteral("Frequency"), m_ui->SpinFrequency->value());
    // The range values are stored beside the keys above, so a new key of this panel must not reuse
    // a name such as "KDMin".
    m_ranges.Write(settings);
}

void TunerFollower::ReadSettings(QSettings& settings)
{
    ReadIndex(settings, QStringLiteral("Axis"), m_ui->ComboAxis);
    ReadIndex(settings, QStringLiteral("Profile"), m_ui->ComboProfile);
    // A missing key keeps the number shown now, while text that is not a whole number reads as 0
    // and is then limited by the range of the box.
    m_ui->SpinDistance->setValue(
        settings.value(QStringLiteral("Distance"), m_ui->SpinDistance->value()).toInt());
    m_ui->SpinFrequency->setValue(
        settings.value(QStringLiteral("Frequency"), m_ui->SpinFrequency->value()).toInt());
    m_ranges.Read(settings);
}

QString TunerFollower::BuildTuningProgram(const TunerProfileSetting& profile)
{
    TuningProgramParameters parameters;
    parameters.Axis = AxisLetter();
    m_ranges.FillParameters(parameters);
    parameters.CurvMag = m_ui->SpinDistance->value();
    parameters.CurvFreq = m_ui->SpinFrequency->value();
    // Both the switch and a file name are needed; with the switch on and no file, the built-in
    // curve program is used. The file version receives the same parameters, so the ranges on the
    // page are passed on in either case.
    if (profile.CustomTuner && !profile.CustomFile.isEmpty())
        return TuningProgramBuilder::BuildFromFile(profile.CustomFile, parameters, profile);
    return TuningProgramBuilder::BuildCurve(parameters, profile);
}

void TunerFollower::ShowPolledResults(double kd, double kp, double ki, const Query& query)
{
    m_ranges.ShowGains(kd, kp, ki);
    // The gains arrive as arguments, but the best error is specific to this search and costs one
    // more query on each call. It is read as an unsigned whole number.
    const quint32 bestError = ReplyToUInt(query(QStringLiteral("MINER=\r")));
    m_ui->LabelBestError->setText(QString::number(bestError));
}

void TunerFollower::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    m_ui->retranslateUi(this);
    ResetLists();
}
