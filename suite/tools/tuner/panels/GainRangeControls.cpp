/*
 * Moves the nine gain-range values between a panel's spin boxes and a set of defaults, the tuning
 * program parameters or QSettings, and shows the gains being tried. The struct owns no widgets: Of
 * copies pointers out of a form, so the methods can be const while changing what is displayed, and
 * they may run only after Of and while the form's widgets exist. The settings keys carry no panel
 * prefix, so the caller has to open a separate group for each panel.
 */
#include "tools/tuner/panels/GainRangeControls.h"

#include <QtCore/QSettings>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

namespace {

constexpr double kGainScale = 1000.0;
constexpr int kShownDigits = 6;

void WriteSpin(QSettings& settings, const char* key, const QDoubleSpinBox* spin)
{
    settings.setValue(QLatin1String(key), spin->value());
}

void ReadSpin(QSettings& settings, const char* key, QDoubleSpinBox* spin)
{
    // A missing key falls back to the value already in the box, which leaves it unchanged; stored
    // text that is not a number reads as 0.
    spin->setValue(settings.value(QLatin1String(key), spin->value()).toDouble());
}

}  // namespace

void GainRangeControls::SetValues(const Values& values) const
{
    KDMin->setValue(values.KDMin);
    KDMax->setValue(values.KDMax);
    KDInc->setValue(values.KDInc);
    KPMin->setValue(values.KPMin);
    KPMax->setValue(values.KPMax);
    KPInc->setValue(values.KPInc);
    KIMin->setValue(values.KIMin);
    KIMax->setValue(values.KIMax);
    KIInc->setValue(values.KIInc);
}

void GainRangeControls::FillParameters(TuningProgramParameters& parameters) const
{
    parameters.KdMin = KDMin->value();
    parameters.KdMax = KDMax->value();
    parameters.KdInc = KDInc->value();
    parameters.KpMin = KPMin->value();
    parameters.KpMax = KPMax->value();
    parameters.KpInc = KPInc->value();
    parameters.KiMin = KIMin->value();
    parameters.KiMax = KIMax->value();
    parameters.KiInc = KIInc->value();
}

void GainRangeControls::ShowGains(double kd, double kp, double ki) const
{
    CurKD->setText(QString::number(kd, 'g', kShownDigits));
    // Sliders hold integers, so the gain is cut to thousandths: 6.3759 puts the slider at 6375,
    // while the label still shows 6.3759.
    SliderKD->setValue(static_cast<int>(kd * kGainScale));
    CurKP->setText(QString::number(kp, 'g', kShownDigits));
    SliderKP->setValue(static_cast<int>(kp * kGainScale));
    CurKI->setText(QString::number(ki, 'g', kShownDigits));
    SliderKI->setValue(static_cast<int>(ki * kGainScale));
}

void GainRangeControls::Write(QSettings& settings) const
{
    WriteSpin(settings, "KDMin", KDMin);
    WriteSpin(settings, "KDMax", KDMax);
    WriteSpin(settings, "KDInc", KDInc);
    WriteSpin(settings, "KPMin", KPMin);
    WriteSpin(settings, "KPMax", KPMax);
    WriteSpin(settings, "KPInc", KPInc);
    WriteSpin(settings, "KIMin", KIMin);
    WriteSpin(settings, "KIMax", KIMax);
    WriteSpin(settings, "KIInc", KIInc);
}

// The keys must match those in Write, or a stored value is silently passed over.
void GainRangeControls::Read(QSettings& settings) const
{
    ReadSpin(settings, "KDMin", KDMin);
    ReadSpin(settings, "KDMax", KDMax);
    ReadSpin(settings, "KDInc", KDInc);
    ReadSpin(settings, "KPMin", KPMin);
    ReadSpin(settings, "KPMax", KPMax);
    ReadSpin(settings, "KPInc", KPInc);
    ReadSpin(settings, "KIMin", KIMin);
    ReadSpin(settings, "KIMax", KIMax);
    ReadSpin(settings, "KIInc", KIInc);
}
